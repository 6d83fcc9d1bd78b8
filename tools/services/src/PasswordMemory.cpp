// The memory of the server's password hashes, kept between sign-ins.
//
// Argon2id's cost is its passes over 64 MiB, and that cost stays. But libsodium maps the
// 64 MiB afresh for every hash (populated at once) and unmaps it after, and the kernel's zeroing of 16,384
// new pages and the unmapping took 40% of a sign-in's time (29 of 72 ms measured here),
// all of it work no attacker pays. libsodium takes no memory from its caller, so the
// server stands between it and the kernel: an anonymous mapping of 16 MiB or more that
// is unmapped goes into a small cache instead, and the next mapping of the same size
// takes it back. Argon2 writes every block before it reads it, so what the memory held
// before is never used; it never leaves the process. Every other mapping (SQLite's, any
// other library's, all smaller ones) goes to the kernel as it is. Not under the
// sanitizers, whose runtime keeps its own account of mappings.
#include "PasswordMemory.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <mutex>

namespace {

// Below this a mapping is not a password hash's (the lightest cost tests use is 8 KiB,
// which libsodium maps too: those are left alone).
constexpr size_t kLeast = 16u << 20;
// As many as hashes run at once, with room: four slots by default.
constexpr size_t kKeep = 16;

struct Region {
    void* base = nullptr;
    size_t size = 0;
};

// Constant-initialised, so that a mapping made before main finds them ready.
constinit std::mutex gMutex;
constinit std::array<Region, kKeep> gFree{};      // unmapped by their user, kept for the next
constinit std::array<Region, 4 * kKeep> gLent{};  // handed out by us, to be taken back

bool Ours(void* addr, size_t len, int prot, int flags, int fd) {
    return addr == nullptr && fd == -1 && len >= kLeast && prot == (PROT_READ | PROT_WRITE) &&
           (flags & ~(MAP_NORESERVE | MAP_POPULATE)) == (MAP_PRIVATE | MAP_ANONYMOUS);
}

bool Put(Region* slots, size_t n, Region r) {
    for (size_t i = 0; i < n; ++i)
        if (!slots[i].base) {
            slots[i] = r;
            return true;
        }
    return false;
}

}  // namespace

extern "C" void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset) {
    const bool ours = Ours(addr, len, prot, flags, fd);
    if (ours) {
        std::lock_guard lock(gMutex);
        for (Region& r : gFree)
            if (r.base && r.size == len && Put(gLent.data(), gLent.size(), r)) {
                void* base = r.base;
                r = Region{};
                return base;
            }
    }
    void* p = reinterpret_cast<void*>(syscall(SYS_mmap, addr, len, prot, flags, fd, offset));
    if (ours && p != MAP_FAILED) {
        std::lock_guard lock(gMutex);
        Put(gLent.data(), gLent.size(), Region{p, len});  // when full, it is simply not kept
    }
    return p;
}

extern "C" int munmap(void* addr, size_t len) {
    {
        std::lock_guard lock(gMutex);
        for (Region& r : gLent)
            if (r.base == addr && r.size == len) {
                Region back = r;
                r = Region{};
                if (Put(gFree.data(), gFree.size(), back)) return 0;
                break;
            }
    }
    return static_cast<int>(syscall(SYS_munmap, addr, len));
}

namespace velmora::services {
bool KeepPasswordMemory() { return true; }
}  // namespace velmora::services

#else

namespace velmora::services {
bool KeepPasswordMemory() { return false; }
}  // namespace velmora::services

#endif
