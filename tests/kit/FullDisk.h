// A disk that fills up, for SQLite files: SQLite's own hook for the system calls of its
// file layer (xSetSystemCall) replaces its writes with ones that fail as a full disk
// does (ENOSPC) while the disk is full. Reads, locks and everything else go on as
// before, and whatever was written before stays. Tests need no root and no small file
// system of their own.
#pragma once
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace testkit {

class FullDisk {
public:
    FullDisk() {
        vfs_ = sqlite3_vfs_find(nullptr);
        for (Call& c : Calls()) c.original = vfs_->xGetSystemCall(vfs_, c.name);
        Calls()[0].fake = reinterpret_cast<sqlite3_syscall_ptr>(&Write);
        Calls()[1].fake = reinterpret_cast<sqlite3_syscall_ptr>(&Pwrite);
        Calls()[2].fake = reinterpret_cast<sqlite3_syscall_ptr>(&Pwrite64);
        for (Call& c : Calls())
            if (c.original) vfs_->xSetSystemCall(vfs_, c.name, c.fake);
    }
    ~FullDisk() {
        Full() = false;
        for (Call& c : Calls())
            if (c.original) vfs_->xSetSystemCall(vfs_, c.name, c.original);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void Fill() { Full() = true; }
    void Free() { Full() = false; }

private:
    struct Call {
        const char* name;
        sqlite3_syscall_ptr original;
        sqlite3_syscall_ptr fake;
    };
    static std::array<Call, 3>& Calls() {
        static std::array<Call, 3> calls{
            {{"write", nullptr, nullptr}, {"pwrite", nullptr, nullptr}, {"pwrite64", nullptr, nullptr}}};
        return calls;
    }
    static std::atomic<bool>& Full() {
        static std::atomic<bool> full{false};
        return full;
    }
    // A write of nothing succeeds on a full disk too.
    static bool Refuse(size_t n) {
        if (!Full() || n == 0) return false;
        errno = ENOSPC;
        return true;
    }
    static ssize_t Write(int fd, const void* b, size_t n) {
        if (Refuse(n)) return -1;
        return reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(Calls()[0].original)(fd, b, n);
    }
    static ssize_t Pwrite(int fd, const void* b, size_t n, off_t at) {
        if (Refuse(n)) return -1;
        return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(Calls()[1].original)(fd, b, n, at);
    }
    static ssize_t Pwrite64(int fd, const void* b, size_t n, off64_t at) {
        if (Refuse(n)) return -1;
        return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(Calls()[2].original)(fd, b, n, at);
    }

    sqlite3_vfs* vfs_ = nullptr;
};

}  // namespace testkit
