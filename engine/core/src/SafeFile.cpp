#include "engine/core/SafeFile.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, std::string what) {
    if (error) *error = std::move(what) + ": " + std::strerror(errno);
    return false;
}

// Swaps two names in one step; -1 with errno ENOSYS where the C library cannot (the
// browser's has no renameat2), and the caller steps the old one aside instead.
int SwapNames(const fs::path& a, const fs::path& b) {
#if defined(RENAME_EXCHANGE)
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
#else
    (void)a;
    (void)b;
    errno = ENOSYS;
    return -1;
#endif
}

// Flushing a folder makes a rename inside it durable. Some file systems refuse to
// open or flush a folder; the file itself is already on disk then, so that is no error.
void FlushFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

fs::path TempPathFor(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// The last step of both: `temp` is on disk; rename it into place and flush the folder.
static bool MoveIntoPlace(const fs::path& temp, const fs::path& path, std::string* error) {
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        Fail(error, "cannot replace " + path.string());
        std::error_code ec;
        fs::remove(temp, ec);
        return false;
    }
    FlushFolder(path.parent_path());
    return true;
}

bool CommitTempFile(const fs::path& temp, const fs::path& path, std::string* error) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 || Fail(error, "cannot open " + temp.string());
    if (ok && ::fsync(fd) != 0) ok = Fail(error, "cannot flush " + temp.string() + " to disk");
    if (fd >= 0) ::close(fd);
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
        return false;
    }
    return MoveIntoPlace(temp, path, error);
}

bool WriteFileSafely(const fs::path& path, std::string_view bytes, std::string* error, FileAccess access) {
    const fs::path temp = TempPathFor(path);
    // Shared: 0666 as fopen would, the process's umask decides. The temporary is new
    // (O_EXCL), so its mode is the one it is created with.
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return Fail(error, "cannot write " + path.string());
    bool ok = WriteAll(fd, bytes) || Fail(error, "cannot write " + path.string());
    if (ok && ::fsync(fd) != 0) ok = Fail(error, "cannot flush " + path.string() + " to disk");
    if (::close(fd) != 0 && ok) ok = Fail(error, "cannot write " + path.string());
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
        return false;
    }
    return MoveIntoPlace(temp, path, error);
}

bool CommitTempFolder(const fs::path& temp, const fs::path& path, bool replace, std::string* error) {
    std::error_code ec;
    FlushFolder(temp);
    if (!fs::exists(path, ec)) {
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            return Fail(error, "cannot move " + temp.string() + " to " + path.string());
        FlushFolder(path.parent_path());
        return true;
    }
    if (!replace) {
        errno = EEXIST;
        return Fail(error, "cannot move " + temp.string() + " to " + path.string());
    }
    if (SwapNames(temp, path) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return Fail(error, "cannot replace " + path.string());
        // A file system without the swap: the old folder steps aside for a moment.
        const fs::path aside = path.string() + ".old." + std::to_string(::getpid());
        if (std::rename(path.c_str(), aside.c_str()) != 0) return Fail(error, "cannot replace " + path.string());
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            Fail(error, "cannot replace " + path.string());
            std::rename(aside.c_str(), path.c_str());
            return false;
        }
        FlushFolder(path.parent_path());
        fs::remove_all(aside, ec);
        return true;
    }
    FlushFolder(path.parent_path());
    fs::remove_all(temp, ec);  // the old folder, now under the temporary name
    return true;
}

}  // namespace engine
