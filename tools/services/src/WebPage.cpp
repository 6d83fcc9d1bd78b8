#include "WebPage.h"

#include <httplib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

namespace velmora::services {
namespace {

namespace fs = std::filesystem;

// Who compresses a file of the type: cpp-httplib compresses the text types itself
// (gzip or brotli, as the browser asks); the program and its data it leaves alone,
// which are the largest files and gzip well; pictures and sound are compressed already.
enum class Compress { No, ByLibrary, Here };

struct FileType {
    const char* extension;
    const char* mime;
    Compress compress;
};

constexpr FileType kTypes[] = {
    {".html", "text/html; charset=utf-8", Compress::ByLibrary},
    {".js", "text/javascript; charset=utf-8", Compress::ByLibrary},
    {".css", "text/css; charset=utf-8", Compress::ByLibrary},
    {".txt", "text/plain; charset=utf-8", Compress::ByLibrary},
    {".json", "application/json", Compress::ByLibrary},
    {".svg", "image/svg+xml", Compress::ByLibrary},
    {".wasm", "application/wasm", Compress::Here},
    {".data", "application/octet-stream", Compress::Here},
    {".ogg", "audio/ogg", Compress::No},
    {".png", "image/png", Compress::No},
    {".ico", "image/x-icon", Compress::No},
};

const FileType* TypeOf(const fs::path& path) {
    const std::string ext = path.extension().string();
    for (const FileType& t : kTypes)
        if (ext == t.extension) return &t;
    return nullptr;
}

// One file as served, made once and kept while the file on disk stays the same.
struct Served {
    fs::file_time_type written;
    std::uintmax_t size = 0;
    std::string bytes;
    std::string gzipped;  // empty when the type is not compressed
    std::string etag;
};

std::string Gzip(const std::string& bytes) {
    z_stream z{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

class Files {
public:
    explicit Files(fs::path root) : root_(std::move(root)) {}

    // The file for a request path, or null: a path that names nothing, or anything
    // outside the folder (.., a link out of it) is not served.
    std::shared_ptr<const Served> Find(const std::string& requestPath, const FileType** type) {
        std::string rel = requestPath.empty() || requestPath == "/" ? "index.html" : requestPath.substr(1);
        for (std::string_view part : {"..", "//", "\\"})
            if (rel.find(part) != std::string::npos) return nullptr;
        std::error_code ec;
        const fs::path full = fs::weakly_canonical(root_ / rel, ec);
        if (ec) return nullptr;
        const auto [a, b] = std::mismatch(root_.begin(), root_.end(), full.begin(), full.end());
        if (a != root_.end() || !fs::is_regular_file(full, ec)) return nullptr;
        *type = TypeOf(full);
        if (!*type) return nullptr;
        const auto written = fs::last_write_time(full, ec);
        const auto size = fs::file_size(full, ec);
        if (ec) return nullptr;
        std::lock_guard lock(mutex_);
        auto& kept = cache_[full.string()];
        if (kept && kept->written == written && kept->size == size) return kept;
        auto served = std::make_shared<Served>();
        served->written = written;
        served->size = size;
        std::ifstream in(full, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        served->bytes = text.str();
        if ((*type)->compress == Compress::Here) served->gzipped = Gzip(served->bytes);
        // The file's size and time tell one version from the next.
        char etag[64];
        std::snprintf(etag, sizeof etag, "\"%jx-%llx\"", size,
                      static_cast<unsigned long long>(written.time_since_epoch().count()));
        served->etag = etag;
        kept = served;
        return kept;
    }

private:
    const fs::path root_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Served>> cache_;
};

}  // namespace

void ServeWebPage(httplib::Server& http, const std::string& dir) {
    std::error_code ec;
    auto files = std::make_shared<Files>(fs::weakly_canonical(fs::absolute(dir, ec), ec));
    http.Get(R"(/.*)", [files](const httplib::Request& req, httplib::Response& res) {
        // The service's own paths keep their answer for an unknown one.
        if (req.path.rfind("/v1/", 0) == 0) {
            res.status = 404;
            return;
        }
        const FileType* type = nullptr;
        auto served = files->Find(req.path, &type);
        // The page and everything it loads are isolated, so that the game may use threads.
        res.set_header("Cross-Origin-Opener-Policy", "same-origin");
        res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
        res.set_header("Cross-Origin-Resource-Policy", "same-origin");
        if (!served) {
            res.status = 404;
            res.set_content("not found\n", "text/plain; charset=utf-8");
            return;
        }
        // Kept by the browser but asked after on every load: a new build is seen at once,
        // an unchanged file costs a 304.
        res.set_header("Cache-Control", "no-cache");
        res.set_header("ETag", served->etag);
        res.set_header("Vary", "Accept-Encoding");
        if (req.get_header_value("If-None-Match") == served->etag) {
            res.status = 304;
            return;
        }
        const bool gzip =
            !served->gzipped.empty() && req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
        if (gzip) res.set_header("Content-Encoding", "gzip");
        res.set_content(gzip ? served->gzipped : served->bytes, type->mime);
    });
}

}  // namespace velmora::services
