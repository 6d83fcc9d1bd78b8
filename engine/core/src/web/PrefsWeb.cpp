// The preference store in a browser: the page's local storage, one entry a key, in the
// same store interface as the desktop's SQLite file (engine/core/Prefs.h).
//
// Local storage is synchronous and writes each entry on its own, so a write replaces
// only its own key, as on the desktop: two tabs of the game keep each other's other
// settings. Entries are named "velmora-prefs|<path>|<key>", where the path is the one
// the host opens the store under, so two stores never share an entry; each holds its
// kind and value as text: "i:12", "f:0.7", "t:any text".
//
// Where the browser keeps nothing (storage switched off, a private window that refuses
// it) or refuses a write (its quota is full), the settings last for the session: one
// warning says so, and the page shows it to the player (velmora_storage_warning).
// Outside a browser (the tests under node) the entries live in the page's memory, so
// a store closed and opened again still finds them.
#include <charconv>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"

// The page's side: Prefs.js.
extern "C" {
int velmora_prefs_available();
char* velmora_prefs_refusal();
char* velmora_prefs_read_all(const char* prefix);
char* velmora_prefs_read_one(const char* name);
int velmora_prefs_read_length();
int velmora_prefs_write(const char* name, const char* value);
void velmora_prefs_remove(const char* name);
void velmora_storage_warning(const char* text);
}

namespace engine {
namespace {

// ---- the store ------------------------------------------------------------------------

enum Kind { kInt = 'i', kFloat = 'f', kText = 't' };

struct Value {
    char kind = kInt;
    long long i = 0;
    double f = 0;
    std::string s;
};

struct Store {
    PrefsStorage storage = PrefsStorage::Memory;
    std::string path;
    std::string prefix;
    std::map<std::string, Value, std::less<>> values;
    bool warned = false;
    PrefsWrite lastWrite = PrefsWrite::Stored;
    std::string lastFailure;
};

Store& S() {
    static Store s;
    return s;
}

std::string Encode(const Value& v) {
    if (v.kind == kInt) return "i:" + std::to_string(v.i);
    if (v.kind == kText) return "t:" + v.s;
    char text[32];
    auto [end, ec] = engine::ToChars(text, text + sizeof text, v.f);
    return "f:" + std::string(text, ec == std::errc() ? end : text);
}

bool Decode(std::string_view text, Value& v) {
    if (text.size() < 2 || text[1] != ':') return false;
    std::string_view body = text.substr(2);
    v.kind = text[0];
    if (v.kind == kText) {
        v.s = body;
        return true;
    }
    const char* end = body.data() + body.size();
    if (v.kind == kInt) {
        auto [p, ec] = std::from_chars(body.data(), end, v.i);
        return ec == std::errc() && p == end;
    }
    if (v.kind == kFloat) {
        auto [p, ec] = FromChars(body.data(), end, v.f);
        return ec == std::errc() && p == end;
    }
    return false;
}

// The first refusal of the session is said once, in the log and on the page.
void Refused(Store& s, const std::string& what) {
    char* refusal = velmora_prefs_refusal();
    const std::string why = refusal;
    free(refusal);
    s.lastFailure = why;
    if (s.warned) return;
    s.warned = true;
    Log::Warning("the preference store: " + what + " (" + why + "); settings and records last for this session only");
    // The page says the rest in the player's language; the browser's own word stays.
    velmora_storage_warning(why.c_str());
}

void Write(Store& s, const std::string& key, const Value& v) {
    // A store in memory by design keeps the value there; one the browser refused keeps
    // it for the session only.
    if (s.storage != PrefsStorage::File) return;
    if (velmora_prefs_write((s.prefix + key).c_str(), Encode(v).c_str()) != 0) {
        s.storage = PrefsStorage::Memory;
        s.lastWrite = PrefsWrite::SessionOnly;
        Refused(s, "the browser refused to keep \"" + key + "\"");
        return;
    }
    s.lastWrite = PrefsWrite::Stored;
}

void Set(std::string_view key, Value v) {
    Store& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) it = s.values.emplace(std::string(key), Value{}).first;
    it->second = std::move(v);
    Write(s, it->first, it->second);
}

const Value* Find(std::string_view key, char kind) {
    const Store& s = S();
    auto it = s.values.find(key);
    return it != s.values.end() && it->second.kind == kind ? &it->second : nullptr;
}

void Shut(Store& s) {
    s.storage = PrefsStorage::Memory;
    s.path.clear();
    s.prefix.clear();
    s.values.clear();
    s.lastWrite = PrefsWrite::Stored;
    s.lastFailure.clear();
}

}  // namespace

bool Prefs::Open(const std::string& path) {
    Store& s = S();
    Shut(s);
    if (!velmora_prefs_available()) {
        Refused(s, "the browser keeps no local storage for this page");
        s.lastWrite = PrefsWrite::SessionOnly;
        return false;
    }
    s.path = path;
    s.prefix = "velmora-prefs|" + path + "|";
    char* all = velmora_prefs_read_all(s.prefix.c_str());
    const std::string_view text(all, static_cast<std::size_t>(velmora_prefs_read_length()));
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nameEnd = text.find('\0', at);
        if (nameEnd == std::string_view::npos) break;
        const std::size_t valueEnd = text.find('\0', nameEnd + 1);
        if (valueEnd == std::string_view::npos) break;
        Value v;
        // An entry this game did not write is left alone, as the desktop store leaves a row.
        if (Decode(text.substr(nameEnd + 1, valueEnd - nameEnd - 1), v))
            s.values.insert_or_assign(std::string(text.substr(at, nameEnd - at)), std::move(v));
        at = valueEnd + 1;
    }
    free(all);
    s.storage = PrefsStorage::File;
    return true;
}

void Prefs::OpenInMemory() { Shut(S()); }

void Prefs::Close() { Shut(S()); }

const std::string& Prefs::Path() { return S().path; }

PrefsStorage Prefs::Storage() { return S().storage; }

bool Prefs::HasKey(std::string_view key) { return S().values.find(key) != S().values.end(); }

int Prefs::GetInt(std::string_view key, int defaultValue) {
    const Value* v = Find(key, kInt);
    return v ? static_cast<int>(v->i) : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    const Value* v = Find(key, kFloat);
    return v ? static_cast<float>(v->f) : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    const Value* v = Find(key, kText);
    return v ? v->s : std::string(defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) { Set(key, Value{kInt, value, 0, {}}); }

void Prefs::SetFloat(std::string_view key, float value) { Set(key, Value{kFloat, 0, value, {}}); }

void Prefs::SetString(std::string_view key, std::string_view value) {
    Set(key, Value{kText, 0, 0, std::string(value)});
}

PrefsWrite Prefs::MergeString(std::string_view key, std::string_view value, Merge merge) {
    Store& s = S();
    const Value* mine = Find(key, kText);
    std::string merged = merge(mine ? &mine->s : nullptr, std::string(value));
    // Again against what the browser holds now: another tab of the game may have
    // stored the key since this one read it.
    if (s.storage == PrefsStorage::File) {
        if (char* held = velmora_prefs_read_one((s.prefix + std::string(key)).c_str())) {
            Value stored;
            if (Decode(held, stored) && stored.kind == kText) merged = merge(&stored.s, merged);
            free(held);
        }
    }
    Set(key, Value{kText, 0, 0, std::move(merged)});
    return s.lastWrite;
}

PrefsWrite Prefs::LastWrite() { return S().lastWrite; }

const std::string& Prefs::LastFailure() { return S().lastFailure; }

void Prefs::DeleteKey(std::string_view key) {
    Store& s = S();
    if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
    if (s.storage == PrefsStorage::File) velmora_prefs_remove((s.prefix + std::string(key)).c_str());
}

void Prefs::DeleteAll() {
    Store& s = S();
    if (s.storage == PrefsStorage::File)
        for (const auto& [key, value] : s.values) velmora_prefs_remove((s.prefix + key).c_str());
    s.values.clear();
}

// Every write is in the storage when its call returns: nothing ever waits.
bool Prefs::WritePending() { return true; }

bool Prefs::Flush(std::chrono::milliseconds) { return true; }

std::size_t Prefs::PendingWrites() { return 0; }

}  // namespace engine
