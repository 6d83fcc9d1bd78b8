// The velmora-services server in the test's own process, on its own database file and
// a free loopback port, with a clock the test moves.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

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

    std::string webDir;  // the browser edition's page served beside the service; empty: none

    explicit Server(const std::filesystem::path& dir, std::string page = {})
        : db(dir / "server.sqlite"), webDir(std::move(page)) {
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
        o.webDir = webDir;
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

}  // namespace servicestest
