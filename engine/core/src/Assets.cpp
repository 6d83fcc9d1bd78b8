/*
 * Keeps three pieces of shared state, two folder paths and a type-erased table, each built on
 * first call and returned by reference, so callers can change it.
 */
#include "engine/core/Assets.h"

namespace engine {

std::filesystem::path& Assets::Root() {
    static std::filesystem::path root = "assets";
    return root;
}

std::filesystem::path& Assets::DataDir() {
    static std::filesystem::path dir;
    return dir;
}

std::unordered_map<Assets::Key, std::shared_ptr<void>, Assets::KeyHash>& Assets::Table() {
    static std::unordered_map<Key, std::shared_ptr<void>, KeyHash> table;
    return table;
}

}  // namespace engine
