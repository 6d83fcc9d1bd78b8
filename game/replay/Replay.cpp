// The replay format (README.md beside this file has it byte by byte).
//
// Sections:
//   Packing:   the body's numbers (varints, zigzag, floats, texts) into bytes
//   Unpacking: the same read back, each read checked against what is left
//   Writing:   WriteReplay, the body then the header and the zlib stream
//   Reading:   ReadReplay, the header's checks, the bounded inflate, the body's
//   Files:     SaveReplayFile, LoadReplayFile, ReplayMismatch
#include "game/replay/Replay.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "engine/core/SafeFile.h"

namespace {

constexpr uint8_t kMark[4] = {'V', 'R', 'P', 'L'};
// The mark takes 4 bytes, the version 2, two zeros 2, the unpacked size 4 and the packed size 4,
// the numbers low byte first.
constexpr size_t kHeaderBytes = 16;
// The smallest input in the body: a kind, a step delta and a clock delta of a byte each.
constexpr size_t kLeastInputBytes = 3;
// The smallest run: repeat, speed (4), three carried values, the input count, and the
// result's seven numbers and its end.
constexpr size_t kLeastRunBytes = 1 + 4 + 3 + 1 + 8;

// These numbers are stored in replay files, so one in use cannot be given a new meaning. ReadBody
// takes kMirror and kPractice as the ends of the known range; a further id has to widen that
// check.
enum ModifierId : uint32_t { kMirror = 1, kNoFail = 2, kSongRate = 3, kPractice = 4 };

// ---- Packing -----------------------------------------------------------------------------

class Packer {
public:
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02. Numbers below 128 take a single byte.
    void Varint(uint64_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<uint8_t>(v));
    }
    // Zigzag: 0, -1, 1, -2, ... as 0, 1, 2, 3, ..., so small numbers of either sign stay short.
    void Signed(int64_t v) { Varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    // The low `count` bytes, lowest first, whatever the machine's own order.
    void Fixed(uint64_t v, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The float's bits are kept as they are, so nothing is rounded on the way to the file and
    // back.
    void Float(float v) { Fixed(std::bit_cast<uint32_t>(v), 4); }
    void Text(std::string_view s, const char* what) {
        // The same cap that the Unpacker's Text holds a length to, so a text that is written can
        // be read again.
        if (s.size() > kReplayMaxTextBytes)
            throw std::invalid_argument(std::string(what) + " is longer than " + std::to_string(kReplayMaxTextBytes) +
                                        " bytes");
        Varint(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

// ---- Unpacking ---------------------------------------------------------------------------

// Reads the body; the first thing that does not read sets `error` and every later read
// gives 0, so a caller checks once per section.
class Unpacker {
public:
    explicit Unpacker(std::span<const uint8_t> b) : bytes_(b) {}

    std::string error;
    bool ok() const { return error.empty(); }
    // at_ moves just past bytes that Need has found to be there, so it does not pass the end and
    // this difference cannot wrap.
    size_t left() const { return bytes_.size() - at_; }
    void Fail(std::string why) {
        // The first failure is the one kept: those after it would only be its consequences, and
        // their positions would mislead.
        if (error.empty()) error = std::move(why) + " (at byte " + std::to_string(at_) + " of the unpacked data)";
    }

    uint8_t U8(const char* what) {
        if (!Need(1, what)) return 0;
        return bytes_[at_++];
    }
    // `most` is checked here, on the full 64 bits, so that a caller can cast the result to a
    // narrower type without cutting it.
    uint64_t Varint(const char* what, uint64_t most) {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!Need(1, what)) return 0;
            const uint8_t b = bytes_[at_++];
            // The tenth byte may only hold the top bit of a 64-bit number.
            if (shift == 63 && b > 1) break;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                if (v > most) {
                    Fail(std::string(what) + " is " + std::to_string(v) + ", more than the " + std::to_string(most) +
                         " it may be");
                    return 0;
                }
                return v;
            }
        }
        Fail(std::string(what) + " is a number longer than 64 bits");
        return 0;
    }
    int64_t Signed(const char* what, int64_t least, int64_t most) {
        // Read without a cap because the limits apply to the decoded number. The low bit carries
        // the sign: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
        const uint64_t z = Varint(what, std::numeric_limits<uint64_t>::max());
        const auto v = static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
        if (ok() && (v < least || v > most)) {
            Fail(std::string(what) + " is " + std::to_string(v) + ", outside " + std::to_string(least) + " to " +
                 std::to_string(most));
            return 0;
        }
        return ok() ? v : 0;
    }
    uint64_t Fixed(int count, const char* what) {
        if (!Need(static_cast<size_t>(count), what)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < count; ++i) v |= static_cast<uint64_t>(bytes_[at_++]) << (8 * i);
        return v;
    }
    float Float(const char* what) {
        const float v = std::bit_cast<float>(static_cast<uint32_t>(Fixed(4, what)));
        // Refusing NaN and infinity here lets callers compare the value in the ordinary way.
        if (ok() && !std::isfinite(v)) Fail(std::string(what) + " is not a finite number");
        return ok() ? v : 0.0f;
    }
    std::string Text(const char* what) {
        // After a failed length n is 0, but Need still says no because the error is set, and the
        // text comes back empty.
        const auto n = static_cast<size_t>(Varint(what, kReplayMaxTextBytes));
        if (!Need(n, what)) return {};
        std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return s;
    }
    void Bytes(uint8_t* out, size_t n, const char* what) {
        if (!Need(n, what)) return;
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
    }
    void Skip(size_t n, const char* what) {
        if (Need(n, what)) at_ += n;
    }

private:
    bool Need(size_t n, const char* what) {
        // This is what makes reads after an error give 0: it refuses them even when the bytes are
        // there, or when none are asked for.
        if (!ok()) return false;
        if (left() >= n) return true;
        Fail(std::string("the data ends inside ") + what);
        return false;
    }
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

std::string Hex(std::span<const uint8_t> b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i) s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

uint32_t Le32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would be
    // shifted into the sign.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool Fail(ReplayError* error, ReplayError::Code code, std::string message) {
    // The result is always false, so a bool function can report and leave in one statement. A null
    // `error` just drops the message.
    if (error) *error = {code, std::move(message)};
    return false;
}

}  // namespace

// ---- Writing -----------------------------------------------------------------------------

std::vector<uint8_t> WriteReplay(const Replay& r) {
    // A replay that breaks one of the format's rules is thrown out as std::invalid_argument,
    // before or during packing; no bytes are returned for it. SaveReplayFile turns the exception
    // into an error text.
    if (r.runs.empty()) throw std::invalid_argument("a replay holds at least one run");
    if (r.runs.size() > kReplayMaxRuns) throw std::invalid_argument("a replay holds at most 1000 runs");
    if (r.stepRate < 1 || r.stepRate > 1000) throw std::invalid_argument("the step rate is 1 to 1000 a second");
    Packer p;
    // The fields carry no tags. ReadBody tells them apart by order and width alone, so a change to
    // one side needs the same change on the other.
    p.Text(r.songId, "the song id");
    // Written without a length, since a digest has a fixed size.
    p.bytes.insert(p.bytes.end(), r.chartHash.begin(), r.chartHash.end());
    p.U8(static_cast<uint8_t>(r.difficulty));
    p.U8(r.noObstacles ? 1 : 0);
    p.Float(r.noteSync);
    p.U8(r.controlMode);
    p.Text(r.gameVersion, "the game's version");
    p.Fixed(r.seed, 8);
    p.Varint(r.stepRate);
    p.Varint(r.screenWidth);
    p.Varint(r.screenHeight);

    const ReplayModifiers& m = r.modifiers;
    const ReplayModifiers none;
    // This count has to equal the number of modifiers written below, so its conditions repeat
    // theirs: mirror together with a practice section gives 2. A modifier at its default is not
    // written, and the reader's fresh Replay supplies the default.
    p.Varint(static_cast<uint64_t>(m.mirror) + m.noFail + (m.songRate != none.songRate) +
             (m.practiceFrom != none.practiceFrom || m.practiceTo != none.practiceTo));
    // Each: its id, its payload's length, the payload.
    if (m.mirror) {
        p.Varint(kMirror);
        p.Varint(0);
    }
    if (m.noFail) {
        p.Varint(kNoFail);
        p.Varint(0);
    }
    if (m.songRate != none.songRate) {
        p.Varint(kSongRate);
        p.Varint(4);
        p.Float(m.songRate);
    }
    if (m.practiceFrom != none.practiceFrom || m.practiceTo != none.practiceTo) {
        p.Varint(kPractice);
        p.Varint(8);
        // Two floats make up the 8 bytes announced above; ReadBody refuses a practice modifier
        // with another length.
        p.Float(m.practiceFrom);
        p.Float(m.practiceTo);
    }

    p.Varint(r.runs.size());
    for (const ReplayRun& run : r.runs) {
        if (run.repeat < 0) throw std::invalid_argument("an endless repeat counts from 0");
        p.Varint(static_cast<uint64_t>(run.repeat));
        p.Float(run.songSpeed);
        p.Signed(run.carriedStreak);
        p.Signed(run.carriedLives);
        p.Signed(run.carriedPoints);
        p.Varint(run.inputs.size());
        // Both start at 0 again in each run, as they do in ReadBody, so the first input's step and
        // clock are stored whole.
        uint32_t step = 0;
        int32_t clock = 0;
        for (const ReplayInput& in : run.inputs) {
            // Checked before the subtraction, which is unsigned and would turn a step back into a
            // huge delta.
            if (in.step < step) throw std::invalid_argument("the inputs' steps go back");
            p.U8(static_cast<uint8_t>(in.kind));
            // Steps 100, 103 and 103 are stored as 100, 3 and 0, one byte each. Two inputs in the
            // same step are allowed.
            p.Varint(in.step - step);
            // Unlike the step, the clock may go back, so its delta is signed. It is worked out in
            // 64 bits because two 32-bit clocks can lie further apart than 32 bits hold.
            p.Signed(static_cast<int64_t>(in.clockMs) - clock);
            // Finger and position are present only for the kinds that have them. The reader asks
            // the same two questions of the kind it has just read, so the answers must agree.
            if (in.IsTouch()) p.Signed(in.finger);
            if (in.HasPosition()) {
                p.Varint(in.x);
                p.Varint(in.y);
            }
            step = in.step;
            clock = in.clockMs;
        }
        const ReplayResult& res = run.result;
        // `step` now holds the last input's step, or 0 for a run without inputs. Steps do not go
        // back, so this one comparison covers all the inputs.
        if (res.steps < step) throw std::invalid_argument("an input comes after the run's end");
        p.Varint(static_cast<uint32_t>(res.caught));
        p.Varint(static_cast<uint32_t>(res.total));
        p.Varint(static_cast<uint32_t>(res.highestStreak));
        p.Varint(static_cast<uint32_t>(res.endStreak));
        p.Signed(res.points);
        p.Signed(res.livesLeft);
        p.U8(static_cast<uint8_t>(res.end));
        p.Varint(res.steps);
    }
    // ReadReplay holds the header's unpacked size to this same cap.
    if (p.bytes.size() > kReplayMaxUnpackedBytes) throw std::invalid_argument("the replay unpacks beyond its cap");

    // compressBound gives the most room the packed data can need. It is packed straight in behind
    // the space left for the header, compress2 then sets `packed` to the true length, and the
    // vector is cut to that.
    uLongf packed = compressBound(static_cast<uLong>(p.bytes.size()));
    std::vector<uint8_t> out(kHeaderBytes + packed);
    if (compress2(out.data() + kHeaderBytes, &packed, p.bytes.data(), static_cast<uLong>(p.bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not pack the replay");
    out.resize(kHeaderBytes + packed);
    std::memcpy(out.data(), kMark, 4);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The header is filled in last because the packed size is not known before compression.
    out[4] = static_cast<uint8_t>(Replay::kFormatVersion);
    out[5] = static_cast<uint8_t>(Replay::kFormatVersion >> 8);
    // ReadReplay reports the file as damaged unless these two bytes are 0.
    out[6] = out[7] = 0;
    put32(8, static_cast<uint32_t>(p.bytes.size()));
    put32(12, static_cast<uint32_t>(packed));
    return out;
}

// ---- Reading -----------------------------------------------------------------------------

namespace {

// Inflates exactly `size` bytes, never more: the output buffer is the header's size,
// which the caller has held to the cap, and a stream that would go past it is refused.
bool Inflate(std::span<const uint8_t> packed, size_t size, std::vector<uint8_t>& out, ReplayError* error) {
    // This allocation takes its size from the file's header, so the caller's check against the cap
    // must come first.
    out.assign(size, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Fail(error, ReplayError::Code::Damaged, "zlib cannot start unpacking");
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH asks for the whole stream in one call: Z_STREAM_END means it is complete,
    // Z_BUF_ERROR that the input or the output ran out.
    int status = inflate(&z, Z_FINISH);
    // With every output byte used the stream may still hold its end; one byte of room
    // more tells a stream that ends there from one that goes on.
    uint8_t extra = 0;
    bool beyond = false;
    // avail_out tells the two cases apart: 0 means the output is full, anything else that the
    // packed data ran out first.
    if (status == Z_BUF_ERROR && z.avail_out == 0) {
        z.next_out = &extra;
        z.avail_out = 1;
        status = inflate(&z, Z_FINISH);
        beyond = z.avail_out == 0;  // a byte past the header's size came out
    }
    // The counts and zlib's message are read before inflateEnd releases the stream.
    const size_t produced = static_cast<size_t>(z.total_out);
    const size_t consumed = packed.size() - z.avail_in;
    const std::string why = z.msg ? z.msg : "";
    inflateEnd(&z);
    if (beyond)
        return Fail(error, ReplayError::Code::TooLarge,
                    "refused: the packed data unpacks beyond the " + std::to_string(size) +
                        " bytes its header gives (a file made to unpack huge)");
    if (status == Z_STREAM_END) {
        // The stream ended properly but early, as when the header says 900 bytes and 850 came out.
        if (produced != size)
            return Fail(error, ReplayError::Code::Damaged,
                        "damaged: the packed data unpacks to " + std::to_string(produced) +
                            " bytes where the header says " + std::to_string(size));
        // zlib stops at the end of its stream and leaves the rest in avail_in, so bytes added
        // behind it are noticed here.
        if (consumed != packed.size())
            return Fail(
                error, ReplayError::Code::Damaged,
                "damaged: " + std::to_string(packed.size() - consumed) + " bytes follow the end of the packed data");
        return true;
    }
    // A stream that goes past the header's size has been turned away above, so what remains is one
    // that ended too soon.
    if (status == Z_BUF_ERROR)
        return Fail(error, ReplayError::Code::Truncated,
                    "truncated: the packed data stops before its end (" + std::to_string(produced) + " of " +
                        std::to_string(size) + " bytes unpacked)");
    return Fail(error, ReplayError::Code::Damaged,
                "damaged: the packed data does not unpack" + (why.empty() ? std::string() : " (" + why + ")"));
}

bool ReadBody(std::span<const uint8_t> body, Replay& r, ReplayError* error) {
    // `r` is filled as the reading goes and is half done after a failure; ReadReplay then drops
    // it.
    Unpacker u(body);
    // Errors in the body all count as Damaged, even when the data ends too soon: the zlib stream
    // was whole by then, so the file itself was not cut short.
    auto damaged = [&] { return Fail(error, ReplayError::Code::Damaged, "damaged: " + u.error); };
    r.songId = u.Text("the song id");
    u.Bytes(r.chartHash.data(), r.chartHash.size(), "the chart's hash");
    const uint8_t difficulty = u.U8("the difficulty");
    if (u.ok() && difficulty > 2) u.Fail("the difficulty is " + std::to_string(difficulty) + ", not 0 to 2");
    r.difficulty = static_cast<GAME_DIFFICULT>(difficulty);
    const uint8_t flags = u.U8("the flags");
    if (u.ok() && flags > 1) u.Fail("the flags hold bits no version sets (" + std::to_string(flags) + ")");
    r.noObstacles = flags & 1;
    r.noteSync = u.Float("the note-sync amount");
    r.controlMode = u.U8("the control mode");
    if (u.ok() && r.controlMode > 1) u.Fail("the control mode is " + std::to_string(r.controlMode) + ", not 0 or 1");
    r.gameVersion = u.Text("the game's version");
    r.seed = u.Fixed(8, "the seed");
    // The caps of 1000 here and 65535 below fit 16 bits, so the casts lose nothing.
    r.stepRate = static_cast<uint16_t>(u.Varint("the step rate", 1000));
    if (u.ok() && r.stepRate == 0) u.Fail("the step rate is 0");
    r.screenWidth = static_cast<uint16_t>(u.Varint("the screen's width", 65535));
    r.screenHeight = static_cast<uint16_t>(u.Varint("the screen's height", 65535));
    // One check serves the whole section, since the first error stays and the reads after it give
    // 0.
    if (!u.ok()) return damaged();

    const auto modifiers = u.Varint("the modifier count", 16);
    for (uint64_t i = 0; i < modifiers && u.ok(); ++i) {
        const uint64_t id = u.Varint("a modifier's id", 1u << 20);
        const uint64_t length = u.Varint("a modifier's length", 64);
        if (!u.ok()) break;
        const uint64_t want = id == kSongRate ? 4 : id == kPractice ? 8 : 0;
        // An unknown modifier ends the read, although its length would let it be stepped over: the
        // replay would otherwise pass as one played without it.
        if (id < kMirror || id > kPractice) {
            u.Fail("modifier " + std::to_string(id) + " is not one this game knows");
        } else if (length != want) {
            u.Fail("modifier " + std::to_string(id) + " holds " + std::to_string(length) + " bytes, not " +
                   std::to_string(want));
        } else if (id == kMirror) {
            r.modifiers.mirror = true;
        } else if (id == kNoFail) {
            r.modifiers.noFail = true;
        } else if (id == kSongRate) {
            r.modifiers.songRate = u.Float("the song rate");
            if (u.ok() && !(r.modifiers.songRate > 0)) u.Fail("the song rate is not above 0");
        } else {
            r.modifiers.practiceFrom = u.Float("the practice section's start");
            r.modifiers.practiceTo = u.Float("the practice section's end");
        }
    }
    if (!u.ok()) return damaged();

    const uint64_t runs = u.Varint("the run count", kReplayMaxRuns);
    if (u.ok() && runs == 0) u.Fail("the replay holds no run");
    // Checked before the resize, because a count of two bytes could otherwise ask for far more
    // memory than the file accounts for. A run takes at least 17 bytes, so 170 bytes left can hold
    // at most 10. Dividing avoids a product that might overflow.
    if (u.ok() && runs > u.left() / kLeastRunBytes) u.Fail(std::to_string(runs) + " runs cannot fit what is left");
    if (!u.ok()) return damaged();
    r.runs.resize(runs);
    // 64 bits wide so that it can be negated and compared with 64-bit values. The signed ranges
    // run from -kInt to kInt, which leaves out the lowest 32-bit number.
    constexpr int64_t kInt = std::numeric_limits<int32_t>::max();
    for (ReplayRun& run : r.runs) {
        run.repeat = static_cast<int32_t>(u.Varint("the endless repeat", kInt));
        run.songSpeed = u.Float("the song speed");
        if (u.ok() && !(run.songSpeed > 0)) u.Fail("the song speed is not above 0");
        run.carriedStreak = static_cast<int32_t>(u.Signed("the carried streak", -kInt, kInt));
        run.carriedLives = static_cast<int32_t>(u.Signed("the carried lives", -kInt, kInt));
        run.carriedPoints = static_cast<int32_t>(u.Signed("the carried points", -kInt, kInt));
        const uint64_t inputs = u.Varint("the input count", kInt);
        // The same guard as for the runs, with 3 bytes as the least an input takes: 300 bytes left
        // allow 100 inputs.
        if (u.ok() && inputs > u.left() / kLeastInputBytes)
            u.Fail(std::to_string(inputs) + " inputs cannot fit what is left");
        if (!u.ok()) return damaged();
        run.inputs.resize(inputs);
        // Kept in 64 bits so that a sum beyond 32 bits shows as such instead of wrapping. It is
        // checked after each input, so it cannot grow far past the limit before the loop stops.
        uint64_t step = 0;
        int64_t clock = 0;
        for (size_t i = 0; i < run.inputs.size() && u.ok(); ++i) {
            ReplayInput& in = run.inputs[i];
            const uint8_t kind = u.U8("an input's kind");
            if (u.ok() && (kind < 1 || kind > ReplayInput::kLastKind))
                u.Fail("input " + std::to_string(i) + " has kind " + std::to_string(kind) + ", which no version knows");
            // Set before the finger and position are read, since IsTouch and HasPosition decide
            // which of them follow.
            in.kind = static_cast<ReplayInput::Kind>(kind);
            step += u.Varint("an input's step", std::numeric_limits<uint32_t>::max());
            clock += u.Signed("an input's clock", -kInt, kInt);
            if (u.ok() && step > std::numeric_limits<uint32_t>::max()) u.Fail("an input's step passes 2^32");
            if (u.ok() && (clock < -kInt || clock > kInt)) u.Fail("an input's clock leaves 32 bits");
            in.step = static_cast<uint32_t>(step);
            in.clockMs = static_cast<int32_t>(clock);
            if (in.IsTouch()) in.finger = static_cast<int16_t>(u.Signed("a touch's finger", -1, 255));
            if (in.HasPosition()) {
                in.x = static_cast<uint16_t>(u.Varint("an input's x", 65535));
                in.y = static_cast<uint16_t>(u.Varint("an input's y", 65535));
            }
        }
        ReplayResult& res = run.result;
        res.caught = static_cast<int32_t>(u.Varint("the notes caught", kInt));
        res.total = static_cast<int32_t>(u.Varint("the note total", kInt));
        res.highestStreak = static_cast<int32_t>(u.Varint("the best streak", kInt));
        res.endStreak = static_cast<int32_t>(u.Varint("the streak at the end", kInt));
        res.points = static_cast<int32_t>(u.Signed("the points", -kInt, kInt));
        res.livesLeft = static_cast<int32_t>(u.Signed("the lives left", -kInt, kInt));
        const uint8_t end = u.U8("the run's end");
        if (u.ok() && end > 2) u.Fail("the run's end is " + std::to_string(end) + ", not 0 to 2");
        res.end = static_cast<ReplayEnd>(end);
        res.steps = static_cast<uint32_t>(u.Varint("the run's length in steps", std::numeric_limits<uint32_t>::max()));
        // The deltas cannot be negative, so the last step is also the greatest and speaks for all
        // the inputs.
        if (u.ok() && res.steps < step)
            u.Fail("an input at step " + std::to_string(step) + " comes after the run's end at step " +
                   std::to_string(res.steps));
        if (!u.ok()) return damaged();
    }
    // The runs must use up the body exactly; bytes left over mean the counts and the data
    // disagree.
    if (u.left() != 0) {
        u.Fail(std::to_string(u.left()) + " bytes follow the last run");
        return damaged();
    }
    return true;
}

}  // namespace

std::optional<Replay> ReadReplay(std::span<const uint8_t> bytes, ReplayError* error) {
    using Code = ReplayError::Code;
    if (error) *error = {};
    // The mark comes before the header's length, so a short file of another kind is called not a
    // replay, while one that starts with VRPL and stops is called truncated. The size test goes
    // first to keep memcmp inside the data.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), kMark, 4) != 0) {
        Fail(error, Code::NotAReplay,
             bytes.empty() ? "not a replay: the file is empty"
                           : "not a replay: it starts with " + Hex(bytes.first(std::min<size_t>(4, bytes.size()))) +
                                 ", not the mark VRPL");
        return std::nullopt;
    }
    if (bytes.size() < kHeaderBytes) {
        Fail(error, Code::Truncated,
             "truncated: " + std::to_string(bytes.size()) + " bytes, less than the 16 of the header");
        return std::nullopt;
    }
    const unsigned version = bytes[4] | bytes[5] << 8;
    // Looked at before the zero bytes and the sizes, which a later format may use differently;
    // such a file is then called too new and not damaged.
    if (version > Replay::kFormatVersion) {
        Fail(error, Code::TooNew,
             "made by a newer game: replay format " + std::to_string(version) + ", this game reads up to " +
                 std::to_string(Replay::kFormatVersion));
        return std::nullopt;
    }
    if (version == 0 || bytes[6] != 0 || bytes[7] != 0) {
        Fail(error, Code::Damaged, "damaged: the header's version field reads " + Hex(bytes.subspan(4, 4)));
        return std::nullopt;
    }
    const uint32_t unpacked = Le32(bytes.data() + 8);
    const uint32_t packed = Le32(bytes.data() + 12);
    if (bytes.size() > kReplayMaxFileBytes) {
        Fail(error, Code::TooLarge,
             "refused: " + std::to_string(bytes.size()) + " bytes, more than the " +
                 std::to_string(kReplayMaxFileBytes) + " a replay may take");
        return std::nullopt;
    }
    // Has to come before Inflate, which allocates this many bytes at once.
    if (unpacked > kReplayMaxUnpackedBytes) {
        Fail(error, Code::TooLarge,
             "refused: the header says it unpacks to " + std::to_string(unpacked) + " bytes, more than the " +
                 std::to_string(kReplayMaxUnpackedBytes) + " a replay may");
        return std::nullopt;
    }
    const size_t have = bytes.size() - kHeaderBytes;
    // The sizes must agree exactly. A header that promises 500 bytes with 480 there means a file
    // cut short; with 520 there, something was added.
    if (packed > have) {
        Fail(error, Code::Truncated,
             "truncated: the header promises " + std::to_string(packed) + " bytes of packed data, " +
                 std::to_string(have) + " are there");
        return std::nullopt;
    }
    if (packed < have) {
        Fail(error, Code::Damaged,
             "damaged: " + std::to_string(have - packed) + " bytes follow the " + std::to_string(packed) +
                 " of packed data");
        return std::nullopt;
    }
    std::vector<uint8_t> body;
    if (!Inflate(bytes.subspan(kHeaderBytes), unpacked, body, error)) return std::nullopt;
    Replay r;
    if (!ReadBody(body, r, error)) return std::nullopt;
    return r;
}

// ---- Files -------------------------------------------------------------------------------

bool SaveReplayFile(const std::filesystem::path& path, const Replay& replay, std::string* error) {
    std::vector<uint8_t> bytes;
    try {
        // Packed in full before the file is touched, so a replay that cannot be written leaves
        // whatever is at `path` as it was.
        bytes = WriteReplay(replay);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return engine::WriteFileSafely(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error);
}

std::optional<Replay> LoadReplayFile(const std::filesystem::path& path, ReplayError* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, ReplayError::Code::Unreadable, path.string() + ": cannot be read");
        return std::nullopt;
    }
    // One byte past the cap tells a file at the cap from a larger one without reading it all.
    std::vector<uint8_t> bytes(kReplayMaxFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end before the buffer is full is the usual case and sets only the eof and fail
    // bits, so bad() alone means a read error. gcount then gives the file's size, or one past the
    // cap.
    if (in.bad()) {
        Fail(error, ReplayError::Code::Unreadable, path.string() + ": cannot be read");
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    // Taken into a local first, so that the path can be put before the message and a caller may
    // pass null.
    ReplayError why;
    std::optional<Replay> r = ReadReplay(bytes, &why);
    if (!r && error) *error = {why.code, path.string() + ": " + why.message};
    return r;
}

std::string ReplayMismatch(const Replay& replay, bool installed, std::string_view gameVersion,
                           const ChartDigest& installedHash) {
    // The first reason found is the one given. Without the song there is no hash to compare, so
    // that comes first; the version comes before the chart, so a replay that differs in both names
    // the version.
    if (!installed) return "the song \"" + replay.songId + "\" of this replay is not installed";
    if (replay.gameVersion != gameVersion)
        return "this replay was played on velmora " + replay.gameVersion + "; this is velmora " +
               std::string(gameVersion) + ", whose rules may differ";
    if (replay.chartHash != installedHash)
        return "the chart of \"" + replay.songId + "\" has changed since this replay was played";
    // An empty text means that nothing stands against playing the replay.
    return "";
}
