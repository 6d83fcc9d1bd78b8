// The velmora-services server in the test's own process, on its own database file and
// a free loopback port, with a clock the test moves.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServicesTestKit.h"
#include "engine/services/ServiceStore.h"
#include "services/ServicesServer.h"

namespace servicestest {

namespace vs = velmora::services;

struct Server {
    std::filesystem::path db;
    std::unique_ptr<es::ServiceStore> store;
    std::unique_ptr<vs::ServicesServer> server;
    int64_t now = 1'800'000'000;
    int port = 0;

    std::function<void(vs::ServerOptions&)> tweak;  // options of the test's own

    explicit Server(const std::filesystem::path& dir, std::function<void(vs::ServerOptions&)> t = {})
        : db(dir / "server.sqlite"), tweak(std::move(t)) {
        Start(0);
    }
    ~Server() { Stop(); }

    void Start(int atPort) {
        std::string error;
        store = es::OpenSqliteStore(db.string(), &error);
        ASSERT_TRUE(store) << error;
        vs::ServerOptions o;
        o.port = atPort;
        o.threads = 4;
        o.passwordCost = vs::kLightestPasswordsForTests;
        o.clock = [this] { return now; };
        if (tweak) tweak(o);
        server = std::make_unique<vs::ServicesServer>(*store, TestCatalog(), o);
        ASSERT_TRUE(server->Bind());
        port = server->port();
        server->Start();
    }
    void Stop() {
        server.reset();
        store.reset();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

#ifdef VELMORA_SERVICES_EXE
// The velmora-services executable in a process of its own on a free loopback port, with
// the game's catalog and the test's own options; killed at the end if still running.
struct ServerProcess {
    pid_t pid = -1;
    std::string firstLine;  // what it printed on starting
    std::string url;        // empty when it did not start
    int port = 0;

    explicit ServerProcess(const std::vector<std::string>& options) {
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<std::string> args = {VELMORA_SERVICES_EXE, "--port", "0", "--catalog", VELMORA_CATALOG};
        args.insert(args.end(), options.begin(), options.end());
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        char line[512] = {};
        if (fgets(line, sizeof line, lines)) firstLine = line;
        fclose(lines);
        auto at = firstLine.find("http://127.0.0.1:");
        if (at == std::string::npos) return;
        url = firstLine.substr(at, firstLine.find(' ', at) - at);
        port = std::stoi(url.substr(url.rfind(':') + 1));
    }
    ~ServerProcess() { Stop(SIGKILL); }
    // Signals it and waits for it; its exit status (-1: it was not running).
    int Stop(int signal = SIGTERM) {
        if (pid <= 0) return -1;
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};
#endif

}  // namespace servicestest
