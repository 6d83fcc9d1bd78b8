// engine/core SafeFile: the one way the project replaces a file, so that a crash, a
// full disk or a power cut leaves either the old file or the whole new one, never half
// of one. The bytes go to a temporary name in the same folder, are flushed to disk
// (fsync), the temporary is renamed over the old file, and the folder is flushed so
// that the rename itself survives a power cut. A failure removes the temporary and
// leaves the old file as it was.
// Depends on POSIX (open, fsync, rename).
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Who may read the new file: everyone the process's umask allows, or only its owner
// (a secret such as a session token, unreadable by others even for a moment).
enum class FileAccess { Shared, OwnerOnly };

// Replaces (or creates) `path` with `bytes`. The folder must exist. False, with the
// reason in `error`, when anything fails.
bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                     FileAccess access = FileAccess::Shared);

// For writers that stream into a file of their own: write to TempPathFor(path), close
// it, then CommitTempFile moves it into place the same safe way (and removes the
// temporary when it cannot). The temporary's name is unique to the process and call,
// so writers of the same file in parallel never share one.
std::filesystem::path TempPathFor(const std::filesystem::path& path);
bool CommitTempFile(const std::filesystem::path& temp, const std::filesystem::path& path, std::string* error = nullptr);

// For a folder written in full under a temporary name beside `path` (the same parent):
// moves it to `path` in one rename. When `path` already exists it is refused, or with
// `replace` swapped with the new one in one step (the old folder is then removed), so
// that a reader sees the old folder or the new one, never a mix or neither. False, with
// the reason in `error`, when it cannot; `temp` is then left for the caller.
bool CommitTempFolder(const std::filesystem::path& temp, const std::filesystem::path& path, bool replace,
                      std::string* error = nullptr);

}  // namespace engine
