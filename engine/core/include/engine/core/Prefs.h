// engine/core Prefs: the preference store: ints, floats and texts by key, kept in
// SQLite under the data folder. Every write is committed before the call returns, so
// a crash or a kill loses nothing already set. Before Open (and in tests) it keeps
// its values in memory. A store that cannot be opened or is corrupt is moved aside
// with a warning naming both paths, and play goes on with a fresh one.
#pragma once
#include <string>
#include <string_view>

namespace engine {

class Prefs {
public:
    // Opens (or creates) the store file. Returns false only when even a fresh file
    // could not be made; the store then stays in memory.
    static bool Open(const std::string& path);
    static void OpenInMemory();
    static void Close();
    static const std::string& Path();

    static bool HasKey(std::string_view key);
    // A key holding another type reads as absent (the default is returned).
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save() {}  // every write is already durable
};

}  // namespace engine
