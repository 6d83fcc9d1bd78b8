// Every file under a folder, by its path relative to the folder, with its bytes: what
// the import tests compare two imports by.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

inline std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            out[std::filesystem::relative(e.path(), folder).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    return out;
}
