// engine/core Prefs: the preference store: ints, floats and texts by key, kept in
// SQLite under the data folder. Depends on SQLite only.
//
// Reads come from a copy in memory loaded at Open, so they never touch the disk. A
// write goes to that copy and is committed to the file before the call returns (a
// crash or kill of the game loses nothing already set), unless another process holds
// the file's lock at that moment: then it is kept and retried every frame (and at
// quit, with a short wait), so the frame loop never waits on the store and no write is
// lost. Several processes may share one store, and may create it together; each reads
// the store when it opens it, and a write replaces only its own key. A value that
// several processes add to (a song's records) is written with MergeString, which works
// the new text out against the file's own inside the write, so no process's part of it
// is lost.
//
// A write the file refuses (a full disk) is kept in memory and tried again about once
// a second until it goes through; LastWrite says what became of the latest change, so
// the game can tell the player that it was not kept.
//
// Only a file SQLite reports as corrupt or not a database is damaged: it is moved aside
// (never over an earlier copy) and a fresh store replaces it. A read-only store is read
// and used for this session only; a store that cannot be opened at all leaves the
// session in memory. Each of these says once, as a warning, what happened. Before Open
// (and in tests) the store lives in memory.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class PrefsStorage {
    Memory,        // nothing is kept after the session
    File,          // kept in the store file
    ReadOnlyFile,  // read from the store file; changes last for the session only
};

// What became of the latest change.
enum class PrefsWrite {
    Stored,       // in the file (or, for a store that lives in memory by design, there)
    Waiting,      // another process holds the file's lock: kept, and written within frames
    DiskFull,     // the disk is full: kept in memory and written once the disk takes it
    Failed,       // refused for another reason (LastFailure says why): kept, tried again
    SessionOnly,  // the store cannot be written this session (read-only, or unusable)
};

class Prefs {
public:
    // Opens (or creates) the store file. Start-up may wait a few seconds for another
    // process that is creating or checking the same store. Returns false when the
    // session's settings cannot be kept in the file (read-only, or no usable file).
    static bool Open(const std::string& path);
    static void OpenInMemory();
    // Writes what is pending (waiting up to kQuitWait for the lock) and closes the file.
    static void Close();
    static const std::string& Path();  // empty when the store is in memory
    static PrefsStorage Storage();

    static bool HasKey(std::string_view key);
    // A key holding another type reads as absent (the default is returned).
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    // Gets what is stored under the key (nullptr: nothing, or a value of another type)
    // and the text being written, and gives the text to store. Must be a join: the
    // same result whatever order the texts come in, and merging a result again
    // changes nothing.
    using Merge = std::function<std::string(const std::string* stored, const std::string& value)>;
    // A text write worked out against what is stored: at once against this process's
    // copy, and again against the file's own text inside the write's transaction (and
    // at every retry), so a value another process wrote meanwhile is merged, not lost.
    // GetString gives the merged text afterwards.
    static PrefsWrite MergeString(std::string_view key, std::string_view value, Merge merge);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save() { WritePending(); }

    // Writes kept because the file was locked; the frame loop calls this every frame.
    // Never waits. Returns true when nothing is left pending.
    static bool WritePending();
    // The same, waiting up to `wait` for the lock: for quitting. When the lock stays
    // held, an error names the settings that were not kept.
    static bool Flush(std::chrono::milliseconds wait);
    static std::size_t PendingWrites();
    static PrefsWrite LastWrite();
    // SQLite's words for the latest refusal (empty when there was none).
    static const std::string& LastFailure();

    // Long enough for another game process to finish a write; short enough that a
    // stuck lock does not make quitting feel hung.
    static constexpr std::chrono::milliseconds kQuitWait{3000};
};

}  // namespace engine
