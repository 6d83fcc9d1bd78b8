// engine/core Assets: the registry of shared data assets (song definitions, skins,
// themes, word lists, mesh lists). Each is loaded once per process and every scene
// that asks for it by name gets the same object.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace engine {

class Assets {
public:
    // The asset data folder (songs, charts under "midi/", audio bank, texts).
    static void SetRoot(const std::filesystem::path& root) { Root() = root; }
    static std::filesystem::path& Root();
    // The writable data folder (preference store, caches).
    static std::filesystem::path& DataDir();

    template <class T>
    static std::shared_ptr<T> Get(const std::string& name, const std::function<std::shared_ptr<T>()>& loader) {
        auto& slot = Table()[Key{std::type_index(typeid(T)), name}];
        if (!slot) slot = loader();
        return std::static_pointer_cast<T>(slot);
    }
    template <class T>
    static std::shared_ptr<T> Find(const std::string& name) {
        auto it = Table().find(Key{std::type_index(typeid(T)), name});
        return it == Table().end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    template <class T>
    static void Put(const std::string& name, std::shared_ptr<T> asset) {
        Table()[Key{std::type_index(typeid(T)), name}] = std::move(asset);
    }
    static void Clear() { Table().clear(); }

private:
    struct Key {
        std::type_index type;
        std::string name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return k.type.hash_code() ^ std::hash<std::string>()(k.name); }
    };
    static std::unordered_map<Key, std::shared_ptr<void>, KeyHash>& Table();
};

}  // namespace engine
