// The replay format: what it keeps, how small it stays, and the files its reader refuses.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ReplayTestKit.h"
#include "game/replay/Replay.h"

namespace {

namespace fs = std::filesystem;
using Code = ReplayError::Code;

// Undoes Pack for a file whose header is right: the unpacked size is in bytes 8 to 11, lowest
// first, and the zlib stream starts at byte 16.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& file) {
    // The top byte is widened before its shift: as an int, a value of 0x80 or more would reach the
    // sign bit and spoil the size.
    uLongf size = file[8] | file[9] << 8 | file[10] << 16 | static_cast<uLongf>(file[11]) << 24;
    std::vector<uint8_t> body(size);
    EXPECT_EQ(uncompress(body.data(), &size, file.data() + 16, static_cast<uLong>(file.size() - 16)), Z_OK);
    return body;
}

// A file around `body`, with the header telling the truth unless asked otherwise.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& body, int64_t claimUnpacked = -1) {
    // compress2 takes the room available in `packed` and leaves the length used there.
    // compressBound gives the worst case, so the buffer is large enough for any body.
    uLongf packed = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> out(16 + packed);
    EXPECT_EQ(compress2(out.data() + 16, &packed, body.data(), static_cast<uLong>(body.size()), 9), Z_OK);
    // The unused tail has to go, since the reader refuses bytes after the packed data.
    out.resize(16 + packed);
    const uint32_t unpacked = claimUnpacked < 0 ? static_cast<uint32_t>(body.size()) : uint32_t(claimUnpacked);
    // Four bytes of mark, the version in the fifth, three reserved zeros, then the unpacked and
    // packed sizes, lowest byte first: 300 is stored as 0x2c, 0x01, 0, 0. It is filled in last
    // because the packed size is known only after compressing.
    const uint8_t header[16] = {'V',
                                'R',
                                'P',
                                'L',
                                1,
                                0,
                                0,
                                0,
                                uint8_t(unpacked),
                                uint8_t(unpacked >> 8),
                                uint8_t(unpacked >> 16),
                                uint8_t(unpacked >> 24),
                                uint8_t(packed),
                                uint8_t(packed >> 8),
                                uint8_t(packed >> 16),
                                uint8_t(packed >> 24)};
    std::memcpy(out.data(), header, 16);
    return out;
}

// Where the fields after the song id start in EveryField's body: its length byte, the
// id, then the 32 bytes of the hash.
constexpr size_t kDifficultyAt = 1 + 12 + 32;

}  // namespace

TEST(ReplayFormatTest, EveryFieldComesBack) {
    const Replay r = replaytest::EveryField();
    ReplayError error;
    const std::optional<Replay> back = ReadReplay(WriteReplay(r), &error);
    ASSERT_TRUE(back) << error.message;
    EXPECT_EQ(*back, r);
    // A plain run stores no modifier and reads back with the defaults.
    Replay plain = r;
    // Everything else stays as it was, so the smaller file checked below comes from the modifiers
    // alone.
    plain.modifiers = {};
    const auto plainBack = ReadReplay(WriteReplay(plain));
    ASSERT_TRUE(plainBack);
    EXPECT_TRUE(plainBack->modifiers.IsDefault());
    EXPECT_LT(WriteReplay(plain).size(), WriteReplay(r).size());
}

TEST(ReplayFormatTest, AThreeMinuteHardRunStaysSmall) {
    // About two presses a second for three minutes, with jitter and a pause.
    const Replay r = replaytest::PlayedRun(180, 2, 11);
    const std::vector<uint8_t> bytes = WriteReplay(r);
    const size_t inputs = r.runs[0].inputs.size();
    std::printf("3-minute hard run: %zu inputs, %zu bytes unpacked, %zu bytes as stored\n", inputs,
                Unpack(bytes).size(), bytes.size());
    // Two presses a second for 180 seconds make about 360; the lower bound leaves room for the
    // jitter and shows that the size is measured on a run with real content.
    EXPECT_GT(inputs, 300u);
    EXPECT_LT(bytes.size(), 16u * 1024);
    const auto back = ReadReplay(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
}

TEST(ReplayFormatTest, TheWriterRefusesWhatTheFormatCannotHold) {
    // Each replay below starts from a fresh EveryField and gets one thing wrong, so a throw has a
    // single cause.
    Replay none = replaytest::EveryField();
    none.runs.clear();
    EXPECT_THROW(WriteReplay(none), std::invalid_argument);
    Replay back = replaytest::EveryField();
    // The steps now run backwards, and the writer insists on inputs in step order.
    std::swap(back.runs[0].inputs[0], back.runs[0].inputs[1]);
    EXPECT_THROW(WriteReplay(back), std::invalid_argument);
    Replay late = replaytest::EveryField();
    // The run now ends at step 5, before inputs it still holds.
    late.runs[0].result.steps = 5;
    EXPECT_THROW(WriteReplay(late), std::invalid_argument);
    Replay longName = replaytest::EveryField();
    longName.songId.assign(256, 'x');
    EXPECT_THROW(WriteReplay(longName), std::invalid_argument);
}

TEST(ReplayFormatTest, DamagedFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = WriteReplay(replaytest::EveryField());
    const std::vector<uint8_t> body = Unpack(good);
    // Changes the unpacked body and packs it again, so that sizes and check sum fit and the reader
    // gets as far as the field under test.
    auto withBody = [&](auto change) {
        std::vector<uint8_t> b = body;
        change(b);
        return Pack(b);
    };
    // Changes the stored bytes themselves, header or packed data, and leaves the rest as written,
    // so the checks made before any field is read are the ones to answer.
    auto withFile = [&](auto change) {
        std::vector<uint8_t> f = good;
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Code code;
        const char* says;
    };
    // Some of these turn on a single byte. Setting f[7] makes the version field more than a plain
    // number, which is damage and not a newer format. The last byte of the file belongs to zlib's
    // check sum, so there the data unpacks and only the sum disagrees. With 0x40 in f[11] the
    // header claims at least 1 GiB, far above the cap of 4 MiB.
    const Case cases[] = {
        {"empty", {}, Code::NotAReplay, "the file is empty"},
        {"a picture", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, Code::NotAReplay, "89 50 4e 47"},
        {"the mark alone", {'V', 'R', 'P', 'L'}, Code::Truncated, "less than the 16 of the header"},
        {"a newer format", withFile([](auto& f) { f[4] = 2; }), Code::TooNew, "format 2, this game reads up to 1"},
        {"format 0", withFile([](auto& f) { f[4] = 0; }), Code::Damaged, "version field"},
        {"reserved bits", withFile([](auto& f) { f[7] = 1; }), Code::Damaged, "version field"},
        {"cut in the packed data", withFile([](auto& f) { f.resize(f.size() - 5); }), Code::Truncated,
         "bytes of packed data"},
        {"bytes after the packed data", withFile([](auto& f) { f.push_back(0); }), Code::Damaged, "1 bytes follow"},
        {"a flipped bit", withFile([](auto& f) { f[f.size() / 2] ^= 0x10; }), Code::Damaged, "does not unpack"},
        {"the check sum", withFile([](auto& f) { f.back() ^= 1; }), Code::Damaged, "incorrect data check"},
        {"unpacks past its cap", withFile([](auto& f) { f[11] = 0x40; }), Code::TooLarge, "more than the 4194304"},
        // A stream of a megabyte of zeros packs into about a kilobyte: a header that
        // claims 64 bytes must stop it there.
        {"a compressed bomb", Pack(std::vector<uint8_t>(1 << 20), 64), Code::TooLarge, "unpacks beyond the 64"},
        {"a header that claims more", Pack(body, static_cast<int64_t>(body.size()) + 10), Code::Damaged,
         "where the header says"},
        {"a difficulty of 3", withBody([](auto& b) { b[kDifficultyAt] = 3; }), Code::Damaged, "the difficulty is 3"},
        {"unknown flags", withBody([](auto& b) { b[kDifficultyAt + 1] = 6; }), Code::Damaged, "bits no version sets"},
        {"a note sync that is not a number", withBody([](auto& b) {
             // 0x7fc00000, a quiet NaN, lowest byte first. The note sync is the four bytes after
             // the difficulty and the flags, and the control mode follows it at +6.
             const uint8_t nan[4] = {0, 0, 0xc0, 0x7f};
             std::memcpy(&b[kDifficultyAt + 2], nan, 4);
         }),
         Code::Damaged, "not a finite number"},
        {"a control mode of 2", withBody([](auto& b) { b[kDifficultyAt + 6] = 2; }), Code::Damaged,
         "control mode is 2"},
        {"a body cut short", withBody([](auto& b) { b.resize(b.size() - 3); }), Code::Damaged, "the data ends inside"},
        {"a body with more after it", withBody([](auto& b) { b.push_back(0); }), Code::Damaged,
         "1 bytes follow the last run"},
        {"a song id that runs past the end", Pack({100, 'a', 'b'}), Code::Damaged, "the data ends inside the song id"},
        {"a number of 11 bytes", Pack({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
         Code::Damaged, "the song id is a number longer than 64 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayError error;
        EXPECT_FALSE(ReadReplay(c.bytes, &error));
        // Many cases share the code Damaged, so the message is checked too: it shows that the
        // intended check refused the file and not an earlier one.
        EXPECT_EQ(error.code, c.code) << error.message;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
}

TEST(ReplayFormatTest, BodiesThatLieAboutTheirCountsAreRefused) {
    // Hand-made bodies after the settings: each field in the order the README gives.
    auto settings = [] {
        std::vector<uint8_t> b = {1, 'x'};
        b.insert(b.end(), 32, 0);                         // hash
        b.insert(b.end(), {2, 0, 0, 0, 0, 0, 1});         // hard, flags, note sync 0.0, control mode
        b.insert(b.end(), {1, 'v'});                      // version
        b.insert(b.end(), 8, 0);                          // seed
        // Numbers are stored seven bits to a byte, lowest first, with the top bit set while more
        // follow: 0x80 0x0a is 0 + 10 * 128 = 1280, and 0xd0 0x05 is 80 + 5 * 128 = 720.
        b.insert(b.end(), {60, 0x80, 0x0a, 0xd0, 0x05});  // 60 steps, 1280 x 720
        return b;
    };
    // One run: repeat 0, speed 1.0, carried streak 0, lives 3, points 0; the input count
    // and the inputs; the result.
    auto run = [](std::vector<uint8_t> b, std::initializer_list<uint8_t> inputs, std::initializer_list<uint8_t> count) {
        // The leading 1 is the number of runs. The speed is a float, lowest byte first: 0x3f800000
        // is 1.0. Lives are stored as twice their value, so 3 is written as 6.
        b.insert(b.end(), {1, 0, 0, 0, 0x80, 0x3f, 0, 6, 0});
        // The count is given apart from the inputs so that a case can claim more than it holds.
        b.insert(b.end(), count);
        b.insert(b.end(), inputs);
        b.insert(b.end(), {0, 0, 0, 0, 0, 6, 1, 100});  // result: lives 3, finished, 100 steps
        return b;
    };
    std::vector<uint8_t> fine = settings();
    fine.push_back(0);  // no modifier
    // The control for the whole table: one input of kind 1 at step 10 of a 100-step run must read.
    // Without it, a slip in the hand-made bytes could be what gets the bodies below refused.
    ASSERT_TRUE(ReadReplay(Pack(run(fine, {1, 10, 0}, {1}))));

    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        const char* says;
    };
    // `m` is the whole modifier section: how many there are, then for each its number, the length
    // of its value and the value. {1, 3, 2, 0, 0} is one modifier, number 3, with a value of 2
    // bytes where 4 are due.
    auto modifiers = [&](std::initializer_list<uint8_t> m) {
        std::vector<uint8_t> b = settings();
        b.insert(b.end(), m);
        return run(b, {}, {0});
    };
    std::vector<uint8_t> noRun = fine;
    // The byte after the modifiers is the number of runs, here 0.
    noRun.push_back(0);
    std::vector<uint8_t> manyRuns = fine;
    // 0xe8 0x07 is 104 + 7 * 128 = 1000.
    manyRuns.insert(manyRuns.end(), {0xe8, 0x07});  // 1000 runs in a few bytes
    // A count is refused when the bytes left could not hold that many entries. The input count
    // 0x80 0x80 0x40 is 64 * 16384 = 1048576, with only the result's 8 bytes behind it.
    const Case cases[] = {
        {"no run", noRun, "holds no run"},
        {"1000 runs in a few bytes", manyRuns, "1000 runs cannot fit"},
        {"a million inputs in a few bytes", run(fine, {}, {0x80, 0x80, 0x40}), "inputs cannot fit"},
        {"an input kind no version knows", run(fine, {42, 1, 0}, {1}), "has kind 42"},
        {"an input kind of 0", run(fine, {0, 1, 0}, {1}), "has kind 0"},
        {"an input after the run's end", run(fine, {1, 101, 0}, {1}), "comes after the run's end at step 100"},
        {"a finger past 255", run(fine, {3, 1, 0, 0x80, 0x04, 0, 0}, {1}), "a touch's finger"},
        {"an unknown modifier", modifiers({1, 9, 0}), "modifier 9 is not one this game knows"},
        {"a modifier of the wrong length", modifiers({1, 3, 2, 0, 0}), "holds 2 bytes, not 4"},
        {"a song rate of 0", modifiers({1, 3, 4, 0, 0, 0, 0}), "song rate is not above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayError error;
        EXPECT_FALSE(ReadReplay(Pack(c.body), &error));
        EXPECT_EQ(error.code, Code::Damaged);
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
}

TEST(ReplayFormatTest, NoCutAndNoFlippedByteReadsAsAReplay) {
    const std::vector<uint8_t> good = WriteReplay(replaytest::EveryField());
    // Every length short of the whole file is tried, from nothing at all; the full length is left
    // out because it does read.
    for (size_t n = 0; n < good.size(); ++n) {
        ReplayError error;
        ASSERT_FALSE(ReadReplay(std::span(good).first(n), &error)) << "cut at " << n;
        ASSERT_FALSE(error.message.empty());
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bad = good;
        // Flipping the lowest bit turns version 1 into 0 and puts each size off. In the packed
        // data, a change that still unpacks is left for zlib's check sum to catch.
        bad[i] ^= 0x01;
        ReplayError error;
        ASSERT_FALSE(ReadReplay(bad, &error)) << "byte " << i << " flipped";
    }
}

TEST(ReplayFormatTest, FilesAreWrittenWholeAndDamagedOnesLeftWhereTheyAre) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-replay-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const Replay r = replaytest::EveryField();
    std::string why;
    ASSERT_TRUE(SaveReplayFile(dir / "a.replay", r, &why)) << why;
    // One error object serves all the loads below, so a failing load has to replace what the one
    // before it left there.
    ReplayError error;
    auto back = LoadReplayFile(dir / "a.replay", &error);
    ASSERT_TRUE(back) << error.message;
    EXPECT_EQ(*back, r);

    { std::ofstream(dir / "b.replay", std::ios::binary) << "VRPL and then nothing of use"; }
    // The file starts with the right mark, so it takes more than the first four bytes to refuse
    // it. The message must name the file, and the file must still be there afterwards.
    EXPECT_FALSE(LoadReplayFile(dir / "b.replay", &error));
    EXPECT_NE(error.message.find("b.replay: "), std::string::npos) << error.message;
    EXPECT_TRUE(fs::exists(dir / "b.replay"));

    // A file that cannot be opened has a code of its own, apart from those for bad contents.
    EXPECT_FALSE(LoadReplayFile(dir / "none.replay", &error));
    EXPECT_EQ(error.code, Code::Unreadable);
    // Saving does not create the missing folder: it returns false and gives the reason in `why`.
    EXPECT_FALSE(SaveReplayFile(dir / "no-folder" / "c.replay", r, &why));
    EXPECT_FALSE(why.empty());
    fs::remove_all(dir);
}

TEST(ReplayFormatTest, MismatchesSayWhich) {
    const Replay r = replaytest::EveryField();
    ChartDigest other = r.chartHash;
    // One flipped bit is enough to stand for a changed chart.
    other[0] ^= 1;
    struct Case {
        bool installed;
        const char* version;
        ChartDigest hash;
        const char* says;
    };
    // The first three rows each have one thing wrong, in turn the song, the version and the chart;
    // in the last everything agrees and the answer is empty.
    const Case cases[] = {
        {false, "0.9.0-17-gabc1234", r.chartHash, "\"mountainking\" of this replay is not installed"},
        {true, "0.9.1", r.chartHash, "played on velmora 0.9.0-17-gabc1234; this is velmora 0.9.1"},
        {true, "0.9.0-17-gabc1234", other, "the chart of \"mountainking\" has changed"},
        {true, "0.9.0-17-gabc1234", r.chartHash, ""},
    };
    for (const Case& c : cases) {
        const std::string why = ReplayMismatch(r, c.installed, c.version, c.hash);
        // The matching case needs a comparison of its own: find("") succeeds in any text, so a
        // search would let a wrong message through.
        if (*c.says == 0) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
}
