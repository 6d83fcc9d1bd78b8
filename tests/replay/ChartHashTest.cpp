// The chart's hash: SHA-256 itself, and what in a song changes the digest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/replay/ChartHash.h"

namespace fs = std::filesystem;

// Each text is hashed twice over: in a single Add, then in pieces, where Add has to carry a
// part-filled block from call to call.
TEST(ChartHashTest, Sha256GivesTheStandardsDigests) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding takes a block of its own.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const Case& c : cases) {
        Sha256 whole;
        whole.Add(c.text);
        EXPECT_EQ(DigestText(whole.Finish()), c.digest) << c.text.size() << " bytes";
        // Fed in pieces of every size, the same digest.
        for (size_t piece : {1, 7, 63, 64, 65}) {
            Sha256 parts;
            // SHA-256 works on blocks of 64 bytes, so pieces of 63, 64 and 65 end just before, on
            // and just after a block's edge. substr clips the last piece: 1000 bytes by 65 are 15
            // full pieces and one of 25. For the empty text the loop never runs, and Finish must
            // still give the right digest with no Add before it.
            for (size_t at = 0; at < c.text.size(); at += piece) parts.Add(std::string_view(c.text).substr(at, piece));
            EXPECT_EQ(DigestText(parts.Finish()), c.digest) << "in pieces of " << piece;
        }
    }
}

TEST(ChartHashTest, WhatTheRunReadsChangesTheDigestAndNothingElse) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-chart-hash-" + std::to_string(getpid()));
    fs::create_directories(dir / "midi");
    const fs::path assets = fs::path(std::getenv("VELMORA_ASSETS"));
    // The charts are copied because one of them is edited below. The song names them without a
    // folder, so the hash has to look in "midi" under song.folder.
    fs::copy_file(assets / "midi/cancan_hard.mid", dir / "midi/notes.mid");
    fs::copy_file(assets / "midi/cancan_hard_obstacles.mid", dir / "midi/obstacles.mid");

    SongInfo song;
    song.songName = "Can-can";
    song.imported = true;
    song.folder = dir;
    song.midiFileHard = "notes.mid";
    song.midiFileHardObstacules = "obstacles.mid";
    song.songDuration = 150;
    song.totalNotesHard = 400;
    const ChartDigest base = ChartHash(song, GAME_DIFFICULT::HARD);
    EXPECT_EQ(ChartHash(song, GAME_DIFFICULT::HARD), base);

    SongInfo renamed = song;
    renamed.songName = "Another name";
    renamed.artistName = "Another artist";
    EXPECT_EQ(ChartHash(renamed, GAME_DIFFICULT::HARD), base);

    struct Case {
        const char* name;
        SongInfo song;
    };
    // Each copy differs from the song in one field, so a digest that stays equal points at that
    // field. A chart that is missing must still give a digest, only a different one.
    SongInfo longer = song, faster = song, moreNotes = song, noObstacleChart = song;
    longer.songDuration = 151;
    faster.hardVelocity += 1;
    moreNotes.totalNotesHard = 401;
    noObstacleChart.midiFileHardObstacules = "missing.mid";
    const Case changes[] = {
        {"the song's length", longer},
        {"the velocity", faster},
        {"the note total", moreNotes},
        {"an obstacles chart that is not there", noObstacleChart},
    };
    for (const Case& c : changes) EXPECT_NE(ChartHash(c.song, GAME_DIFFICULT::HARD), base) << c.name;
    EXPECT_NE(ChartHash(song, GAME_DIFFICULT::EASY), base);

    // One byte of the notes chart edited.
    {
        // Opening for both reading and writing keeps the contents, where writing alone would empty
        // the file. The block closes the stream, so the byte is on disk before the next hash.
        std::fstream f(dir / "midi/notes.mid", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(40);
        f.put('\x7f');
    }
    EXPECT_NE(ChartHash(song, GAME_DIFFICULT::HARD), base);
    fs::remove_all(dir);
}
