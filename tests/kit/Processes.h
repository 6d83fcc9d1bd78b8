// Other processes for the tests of files several games share: a forked process that
// runs a function, and another program (a plain SQLite connection) holding a store's
// write lock until told to let go.
#pragma once
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testkit {

// Runs fn in a forked process; its exit status is fn's result.
inline pid_t Spawn(const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    return pid;
}

inline int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another program holding the store's write lock until told to let go.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        if (pipe(locked_) != 0 || pipe(release_) != 0) return;
        pid_ = Spawn([&] {
            sqlite3* db = nullptr;
            if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return 1;
            char c = 1;
            if (write(locked_[1], &c, 1) != 1 || read(release_[0], &c, 1) != 1) return 2;
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return 0;
        });
        char c = 0;
        held_ = pid_ > 0 && read(locked_[0], &c, 1) == 1;
    }
    ~LockHolder() { Release(); }
    bool held() const { return held_; }
    int Release() {
        if (pid_ <= 0) return -1;
        char c = 1;
        if (write(release_[1], &c, 1) != 1) return -1;
        int status = Wait(pid_);
        pid_ = -1;
        for (int fd : {locked_[0], locked_[1], release_[0], release_[1]}) close(fd);
        return status;
    }

private:
    int locked_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace testkit
