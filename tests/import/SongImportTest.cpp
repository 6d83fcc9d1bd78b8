// Whole imports into a throwaway data folder: the song the game's registry and loader
// read back and `velmora validate`'s checks pass, byte-identical repeats, the files
// refused with nothing left behind, a second import of the same file, removal, and
// autoplay catching every note of every imported chart in headless runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "FolderFiles.h"
#include "GeneratedSongs.h"
#include "RunTestKit.h"
#include "engine/audio/Bank.h"
#include "engine/core/Log.h"
#include "importer/SongImport.h"
#include "kit/Processes.h"
#include "songcheck/SongChecks.h"

namespace fs = std::filesystem;

namespace {

class SongImportTest : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("velmora-import-" + std::to_string(getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path WriteMidi(const std::string& name, const SongShape& shape) { return WriteBytes(name, MakeSong(shape)); }
    fs::path WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return p;
    }
    importer::ImportOptions Options(const fs::path& file, const fs::path& songs) {
        importer::ImportOptions o;
        o.file = file.string();
        o.songsDir = songs;
        o.bake = false;  // the bake is measured on its own; the checks here are on the files
        o.progress = nullptr;
        o.reservedIds = {"greensleeves"};
        o.reservedNames = {"Greensleeves"};
        o.usedSaves = {1, 2, 3, 4, 5, 6};
        return o;
    }
    static std::map<std::string, std::string> Files(const fs::path& folder) { return FolderFiles(folder); }
};

TEST_F(SongImportTest, TheGameReadsTheSongBackAndEveryCheckOfValidatePasses) {
    const fs::path file = WriteMidi("My_Tune.mid", {.seconds = 75, .tempoChanges = true});
    const importer::ImportResult r = importer::ImportSong(Options(file, root / "songs"));
    EXPECT_EQ(r.id, "my-tune");
    EXPECT_EQ(r.name, "My Tune");
    EXPECT_EQ(r.save, 7);

    std::vector<std::string> errors;
    const SongRegistry::SongList songs = SongRegistry::LoadImported(root / "songs", &errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(songs.size(), 1u);
    const auto& song = songs.front();
    EXPECT_TRUE(song->imported);
    EXPECT_EQ(song->songName, "My Tune");
    EXPECT_TRUE(fs::is_regular_file(song->ImagePath()));
    for (const SongCheck& c : CheckSongDefinition(*song, root)) ADD_FAILURE() << c.rule << ": " << c.what;
    for (int d = 0; d < 3; ++d) {
        const auto difficulty = static_cast<SongInfo::GAME_DIFFICULT>(d);
        for (const SongCheck& c : CheckChart(song, difficulty))
            ADD_FAILURE() << kDifficultyName[d] << " " << c.rule << ": " << c.what;
        const LoadedChart loaded = LoadChart(song, difficulty);
        EXPECT_EQ(loaded.notesCorrection, 1.0f);
        EXPECT_EQ(loaded.obstaclesCorrection, 1.0f);
    }
    engine::BankSet banks;
    EXPECT_TRUE(CheckBanks(song->folder / "audio", banks).empty());
    for (const SongCheck& c : CheckMusic(*song, banks)) ADD_FAILURE() << c.rule << ": " << c.what;
    // Nothing is left beside the song.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "songs"), fs::directory_iterator()), 1);
}

TEST_F(SongImportTest, TheSameFileGivesByteIdenticalSongs) {
    for (const SongShape& shape :
         {SongShape{.seconds = 60, .format = 0}, SongShape{.seconds = 60, .tempoChanges = true}}) {
        const fs::path file = WriteMidi("same.mid", shape);
        importer::ImportSong(Options(file, root / "a"));
        importer::ImportSong(Options(file, root / "b"));
        const auto a = Files(root / "a" / "same"), b = Files(root / "b" / "same");
        EXPECT_EQ(a.size(), 10u);  // definition, picture, six charts, arrangement, bank
        EXPECT_TRUE(a == b);
        fs::remove_all(root / "a");
        fs::remove_all(root / "b");
    }
}

TEST_F(SongImportTest, ABadFileIsOneErrorNamingItAndLeavesNothing) {
    std::vector<uint8_t> good = MakeSong({.seconds = 60});
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const std::string text = "this is not music\n";
    struct Bad {
        fs::path file;
        const char* reason;
    };
    const Bad cases[] = {
        {WriteBytes("text.mid", std::vector<uint8_t>(text.begin(), text.end())), "byte 0"},
        {WriteBytes("truncated.mid", truncated), "byte"},
        {WriteMidi("drums.mid", {.seconds = 60, .onlyPercussion = true}), "only percussion"},
        {WriteMidi("short.mid", {.seconds = 20}), "at least 30 s"},
        {WriteMidi("long.mid", {.seconds = 700}), "at most 10 minutes"},
        {WriteBytes("empty.mid", {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    1,
                                  0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0}),
         "no notes"},
        {root / "missing.mid", "no such file"},
        {root, "not a regular file"},
    };
    for (const Bad& b : cases) {
        try {
            importer::ImportSong(Options(b.file, root / "songs"));
            ADD_FAILURE() << "imported " << b.file;
        } catch (const importer::ImportError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(b.file.string() + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(b.reason), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
        EXPECT_TRUE(!fs::exists(root / "songs") || fs::is_empty(root / "songs")) << b.file;
    }
    // A name the game cannot store records under, a shipped song's in any spelling,
    // spacing or case (the song would take its records), or one a terminal would obey.
    const std::pair<const char*, const char*> names[] = {
        {"Act 1: Overture", "holds a ':'"},
        {"Greensleeves", "a shipped song is called \"Greensleeves\""},
        {" greensleeves", "a shipped song is called \"Greensleeves\""},
        {"GREEN-sleeves!", "a shipped song is called \"Greensleeves\""},
        {"Green\u200Bsleeves", "a shipped song is called \"Greensleeves\""},
        {"Evil\x1b]0;owned\x07", "holds a line break, a control character"},
        {"!?", "no letter or digit"},
    };
    for (const auto& [name, reason] : names) {
        importer::ImportOptions o = Options(WriteMidi("ok.mid", {.seconds = 40}), root / "songs");
        o.name = name;
        try {
            importer::ImportSong(o);
            ADD_FAILURE() << "imported " << name;
        } catch (const importer::ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\x1b'), std::string::npos) << name;
        }
    }
    // An imported song's name in another spelling: another id, but the same records key.
    importer::ImportOptions first = Options(WriteMidi("ok.mid", {.seconds = 40}), root / "songs");
    first.name = "My Tune";
    importer::ImportSong(first);
    first.name = "Myt-une";
    EXPECT_THROW(importer::ImportSong(first), importer::ImportError);
    EXPECT_EQ(SongRegistry::LoadImported(root / "songs").size(), 1u);
}

// Goes through one folder's life in order: import, refusal, second name, forced replacement,
// removal. Later counts depend on the earlier steps.
TEST_F(SongImportTest, ASecondImportAsksForANameOrForceAndRemoveTakesItOut) {
    const fs::path file = WriteMidi("twice.mid", {.seconds = 40});
    importer::ImportSong(Options(file, root / "songs"));
    try {
        importer::ImportSong(Options(file, root / "songs"));
        ADD_FAILURE() << "imported twice";
    } catch (const importer::ImportError& e) {
        // The message has to offer both ways out.
        EXPECT_NE(std::string(e.what()).find("--name"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("--force"), std::string::npos) << e.what();
    }
    importer::ImportOptions other = Options(file, root / "songs");
    other.name = "Twice Again";
    // The first import took save 7, so with it marked as used the next one is 8.
    other.usedSaves.insert(7);
    EXPECT_EQ(importer::ImportSong(other).save, 8);

    // Replaced in place with --force: a song is there throughout, and no temporary stays.
    std::ofstream(root / "songs" / "twice" / "stale.txt") << "from the first import";
    // Rewrites twice.mid with a longer song under the same name, so the id stays "twice" and the
    // import meets the existing folder.
    importer::ImportOptions force = Options(WriteMidi("twice.mid", {.seconds = 50}), root / "songs");
    force.force = true;
    importer::ImportSong(force);
    // The stray file must be gone: the folder is replaced as a whole, not written over file by
    // file.
    EXPECT_FALSE(fs::exists(root / "songs" / "twice" / "stale.txt"));
    EXPECT_EQ(SongRegistry::LoadImported(root / "songs").size(), 2u);

    std::string error;
    EXPECT_TRUE(importer::RemoveSong(root / "songs", "twice", &error)) << error;
    // The second removal finds nothing and has to say so through the error text.
    EXPECT_FALSE(importer::RemoveSong(root / "songs", "twice", &error));
    EXPECT_NE(error.find("no imported song \"twice\""), std::string::npos);
    // This path leads out of the songs folder and straight back to it, so the target does exist;
    // the id has to be refused for its form. The checks below show that the other song survived.
    EXPECT_FALSE(importer::RemoveSong(root / "songs", "../songs", &error));
    ASSERT_EQ(SongRegistry::LoadImported(root / "songs").size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "songs"), fs::directory_iterator()), 1);
}

TEST_F(SongImportTest, WhatAKilledImportLeftIsNeverASongAndIsClearedByTheNext) {
    // A killed import's hidden folder, complete but for its move (the process is gone).
    importer::ImportSong(Options(WriteMidi("left.mid", {.seconds = 40}), root / "songs"));
    // Renaming a finished song gives exactly the state before the final move. No running process
    // has a number this high on Linux, so the folder's owner counts as gone.
    fs::rename(root / "songs" / "left", root / "songs" / ".import-left-999999999");
    // The folder holds a complete song, so only its name can keep it off the list.
    EXPECT_TRUE(SongRegistry::LoadImported(root / "songs").empty());
    // A song with a different id does the clearing, so the cleanup is not tied to importing the
    // same song again.
    importer::ImportSong(Options(WriteMidi("next.mid", {.seconds = 40}), root / "songs"));
    EXPECT_FALSE(fs::exists(root / "songs" / ".import-left-999999999"));
}

TEST_F(SongImportTest, TheRegistryListsImportedSongsAfterTheShippedOnes) {
    importer::ImportSong(Options(WriteMidi("Zebra.mid", {.seconds = 40}), root / "data" / "songs"));
    importer::ImportOptions clash = Options(WriteMidi("greensleeves.mid", {.seconds = 40}), root / "data" / "songs");
    clash.reservedIds.clear();  // as an older import might have been
    clash.reservedNames.clear();
    importer::ImportSong(clash);
    engine::Log::SetConsoleEnabled(false);
    std::vector<std::string> errors;
    const auto songs = SongRegistry::LoadAll(VELMORA_ASSETS_DIR, root / "data", &errors);
    engine::Log::SetConsoleEnabled(true);
    ASSERT_GE(songs.size(), 2u);
    EXPECT_EQ(songs.back()->id, "zebra");
    EXPECT_TRUE(songs.back()->imported);
    EXPECT_FALSE(songs.front()->imported);
    ASSERT_EQ(errors.size(), 1u);  // the shipped song keeps its id
    EXPECT_NE(errors[0].find("a shipped song has the id \"greensleeves\""), std::string::npos) << errors[0];

    // A song an older import named like a shipped one (the reader trims the name, so
    // " Ode to Joy" read as "Ode to Joy") would store its runs over the shipped song's
    // records: it is left out, and validate, which reads these errors, fails it.
    const fs::path zebra = root / "data" / "songs" / "zebra" / "zebra.song";
    std::ifstream in(zebra);
    std::string text(std::istreambuf_iterator<char>(in), {});
    in.close();
    text.replace(text.find("songName = Zebra"), 16, "songName =  odE  to JOY");
    std::ofstream(zebra) << text;
    errors.clear();
    engine::Log::SetConsoleEnabled(false);
    const auto after = SongRegistry::LoadAll(VELMORA_ASSETS_DIR, root / "data", &errors);
    engine::Log::SetConsoleEnabled(true);
    EXPECT_EQ(after.size(), songs.size() - 1);
    for (const auto& song : after) EXPECT_NE(song->id, "zebra");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("songName \"odE  to JOY\" reads as \"Ode to Joy\""), std::string::npos) << errors[1];
}

TEST_F(SongImportTest, ImportsAtTheSameMomentTakeSaveNumbersOfTheirOwn) {
    // Four imports released at once, each of its own file, into one songs folder.
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) files.push_back(WriteMidi("Tune " + std::to_string(i) + ".mid", {.seconds = 40}));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> imports;
    for (const fs::path& file : files) {
        imports.push_back(testkit::Spawn([&, file] {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) return 3;  // the start signal is the pipe closing
            try {
                importer::ImportSong(Options(file, root / "songs"));
            } catch (const importer::ImportError&) {
                return 1;
            }
            return 0;
        }));
    }
    close(go[0]);
    close(go[1]);
    for (pid_t p : imports) EXPECT_EQ(testkit::Wait(p), 0);
    std::set<int> saves;
    for (const auto& song : SongRegistry::LoadImported(root / "songs")) saves.insert(song->idSaveGame);
    EXPECT_EQ(saves, (std::set<int>{7, 8, 9, 10}));
}

// The bank the import writes must carry whatever signature the file has: 7/64 made a
// bank the import itself could not read.
TEST_F(SongImportTest, EveryTimeSignatureAFileCanHoldReachesItsBankOrIsRefusedAtOnce) {
    struct Case {
        int numerator, power;
        const char* signature;  // as the bank writes it; empty: refused
    };
    const Case cases[] = {{7, 6, "7/64"}, {255, 7, "255/128"}, {3, 0, "3/1"}, {13, 3, "13/8"}, {0, 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/2^" + std::to_string(c.power));
        const fs::path songs = root / ("songs-" + std::to_string(c.numerator));
        const fs::path file =
            WriteMidi("Metre.mid", {.seconds = 40, .signatureNumerator = c.numerator, .signaturePower = c.power});
        if (!*c.signature) {
            try {
                importer::ImportSong(Options(file, songs));
                ADD_FAILURE() << "imported";
            } catch (const importer::ImportError& e) {
                EXPECT_NE(std::string(e.what()).find("time signature of 0 beats"), std::string::npos) << e.what();
            }
            EXPECT_TRUE(!fs::exists(songs) || fs::is_empty(songs));
            continue;
        }
        const importer::ImportResult r = importer::ImportSong(Options(file, songs));
        engine::BankSet banks;
        for (const SongCheck& problem : CheckBanks(r.folder / "audio", banks)) ADD_FAILURE() << problem.what;
        const engine::EventDescription* music = banks.Find("event:/music/" + r.id);
        ASSERT_NE(music, nullptr);
        ASSERT_GE(music->tempo.size(), 2u);
        const engine::TempoPoint& opening = music->tempo[1];  // after the count-in's 4/4
        EXPECT_EQ(std::to_string(opening.numerator) + "/" + std::to_string(opening.denominator), c.signature);
        // 120 quarter notes a minute, counted in the signature's own beats.
        EXPECT_DOUBLE_EQ(opening.bpm, 120.0 * (1 << c.power) / 4.0);
    }
}

TEST(SongId, APlainLowerCaseWordOfTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"My Tune!", "my-tune"},   {"Canção do Mar", "cancao-do-mar"},
        {"Straße 9", "strasse-9"}, {"../../etc", "etc"},
        {"???", "song"},           {"Für Elise (Remix)", "fur-elise-remix"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(importer::SongIdFor(name), id) << name;
}

// Autoplay through the game scene, as a player would play the song on each difficulty.
TEST_F(SongImportTest, AutoplayCatchesEveryNoteOfEveryImportedChart) {
    runtest::RunRig rig("import");
    importer::ImportOptions o =
        Options(WriteMidi("Played.mid", {.seconds = 45, .tempoChanges = true}), rig.root / "data" / "songs");
    const importer::ImportResult r = importer::ImportSong(o);
    // The rig's audio reads the asset folder's banks; the song's own stands in there.
    fs::copy_file(r.folder / "audio" / "played.bank", rig.root / "audio" / "played.bank");
    const auto songs = SongRegistry::LoadImported(rig.root / "data" / "songs");
    ASSERT_EQ(songs.size(), 1u);
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(kDifficultyName[d]);
        rig.Start();
        Autoplay::enabled = NoteSyncMeter::enabled = true;
        GameController& gc = rig.Load(songs[0], static_cast<GameController::GAME_DIFFICULT>(d));
        const runtest::RunRig::RunEnd end = runtest::RunRig::PlayToEnd(gc);
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(gc.notesCatch, static_cast<int>(r.charts.charts[d].noteMs.size()));
        EXPECT_EQ(gc.notesCatch, songs[0]->GetNoteTotal(static_cast<GameController::GAME_DIFFICULT>(d)));
        EXPECT_EQ(gc.curretnLifes, 3);
    }
}

}  // namespace
