// velmora-services --web: the browser edition's page served beside the service. Each
// file with its type and the compression it gains from; a cached copy asked after with
// its ETag; the cross-origin isolation the game's threads need; the service's own
// routes untouched; and no path, however written, reaching past the page's folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ServicesTestKit.h"
#include "TestServer.h"

using namespace servicestest;

namespace {

void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(WebPageTest, ServesThePageTypedCompressedAndIsolatedAndNothingOutsideIt) {
    const auto dir = TempDir("web");
    const auto page = dir / "dist";
    const std::string html = "<!doctype html><title>Velmora</title>" + std::string(2000, ' ');
    const std::string wasm = std::string("\0asm", 4) + std::string(20000, 'w');
    Write(page / "index.html", html);
    Write(page / "velmora.wasm", wasm);
    Write(page / "stems/music/song/base.ogg", "OggS" + std::string(3000, 'o'));
    Write(page / "tool.exe", "MZ");
    Write(dir / "secret.txt", "not for the page");
    std::filesystem::create_directory_symlink(dir, page / "out");

    Server server(dir, [&](vs::ServerOptions& o) { o.webDir = page.string(); });
    httplib::Client http("127.0.0.1", server.port);
    http.set_decompress(false);  // the test reads what came over the wire
    const httplib::Headers gzip = {{"Accept-Encoding", "gzip"}};

    struct Case {
        const char* path;
        int status;
        const char* type;
        const char* encoding;  // with gzip accepted
    };
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "gzip"},
        {"/index.html", 200, "text/html; charset=utf-8", "gzip"},
        {"/velmora.wasm", 200, "application/wasm", "gzip"},
        {"/stems/music/song/base.ogg", 200, "audio/ogg", ""},  // compressed already
        {"/tool.exe", 404, "", ""},                            // a type the page has none of
        {"/missing.js", 404, "", ""},
        {"/../secret.txt", 404, "", ""},
        {"/stems/../../secret.txt", 404, "", ""},
        {"/%2e%2e/secret.txt", 404, "", ""},
        {"/out/secret.txt", 404, "", ""},  // a link out of the folder
        {"/v1/nothing", 404, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = http.Get(c.path, gzip);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(res->body.find("not for the page"), std::string::npos);
            continue;
        }
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(res->get_header_value("Content-Encoding"), c.encoding);
        EXPECT_EQ(res->get_header_value("Cross-Origin-Opener-Policy"), "same-origin");
        EXPECT_EQ(res->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp");
    }
    // Without gzip accepted, the bytes as they are.
    auto plain = http.Get("/velmora.wasm");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(plain->body, wasm);
    // Compressed, they come back the same; much smaller for this repetitive file.
    httplib::Client inflating("127.0.0.1", server.port);
    auto packed = http.Get("/velmora.wasm", gzip);
    auto unpacked = inflating.Get("/velmora.wasm", gzip);
    ASSERT_TRUE(packed && unpacked);
    EXPECT_LT(packed->body.size(), wasm.size() / 10);
    EXPECT_EQ(unpacked->body, wasm);

    // A cached copy is asked after with its ETag: unchanged, 304; changed, the new file.
    const std::string etag = plain->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(plain->get_header_value("Cache-Control"), "no-cache");
    auto same = http.Get("/velmora.wasm", {{"If-None-Match", etag}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);
    EXPECT_TRUE(same->body.empty());
    Write(page / "velmora.wasm", wasm + "new");
    auto changed = http.Get("/velmora.wasm", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, wasm + "new");

    // The service's routes are the service's.
    auto boards = http.Get("/v1/leaderboards");
    ASSERT_TRUE(boards);
    EXPECT_EQ(boards->status, 200);
    EXPECT_NE(boards->body.find("leaderboard_odetojoy_easy"), std::string::npos);
    server.Stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
