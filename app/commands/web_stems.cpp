// velmora web-stems --out DIR [--assets DIR] [--cache-dir DIR] [--quality Q] [--jobs N]
// Encodes the baked stems of the stem cache (`velmora bake` writes them) as Ogg Vorbis
// for the browser edition: DIR/<event>/<stem>.ogg for every stem of the audio banks,
// beside the page, where the page fetches a song's when it is first chosen. A step of
// its own after the bake: the bake's WAV files stay what the desktop plays. A stem
// whose .ogg is newer than its .wav is left as it is. Exit status 0 when every stem was
// encoded or up to date, 1 when any failed (each failure says why), 2 for bad usage.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Command.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Wav.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/SafeFile.h"
#include "game/chart/AssetFolder.h"

namespace {

namespace fs = std::filesystem;

struct Job {
    std::string wav;
    fs::path ogg;
};

// Frames handed to the encoder at a time.
constexpr long kBlockFrames = 4096;

// One stem as Ogg Vorbis at `quality` (libvorbis's scale, -0.1 to 1), written whole to
// a temporary name and renamed, so a stopped run never leaves half a file.
bool Encode(const Job& job, float quality, std::string* error) {
    engine::StemFile stem;
    if (!stem.Open(job.wav, error)) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, stem.SampleRate(), quality) != 0) {
        vorbis_info_clear(&info);
        *error =
            "the encoder refuses " + std::to_string(stem.SampleRate()) + " Hz at quality " + std::to_string(quality);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "velmora web-stems");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // Any serial number serves for a file of one stream; a random one is the custom.
    ogg_stream_init(&stream, static_cast<int>(std::random_device{}() & 0x7fffffff));

    std::string bytes;
    auto put = [&](const ogg_page& page) {
        bytes.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        bytes.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) put(page);

    const std::int16_t* frames = stem.Frames();
    const std::int64_t total = stem.FrameCount();
    ogg_packet packet;
    for (std::int64_t at = 0;; at += kBlockFrames) {
        const long n = static_cast<long>(std::min<std::int64_t>(kBlockFrames, total - at));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                buffer[0][i] = frames[2 * (at + i)] / 32768.0f;
                buffer[1][i] = frames[2 * (at + i) + 1] / 32768.0f;
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(std::max(0L, n)));  // 0: the end of the stem
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) put(page);
            }
        }
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) put(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);

    std::error_code ec;
    fs::create_directories(job.ogg.parent_path(), ec);
    return engine::WriteFileSafely(job.ogg, bytes, error);
}

int RunWebStems(int argc, char** argv) {
    std::string assetsDir;  // read by AssetFolder
    std::string cacheDir = engine::Audio::DefaultStemDir();
    std::string out;
    // About 110 kb/s for a stereo stem: the layers sound as baked, and a song's three
    // stems of three minutes come to some 7 MB.
    float quality = 0.3f;
    int jobs = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    bool quiet = false;
    engine::OptionTable table("velmora web-stems --out DIR [options]");
    table.Text("--out", "DIR", "where the .ogg files go (the page's stems/ folder)", out)
        .Text("--assets", "DIR", "the asset data folder", assetsDir)
        .Text("--cache-dir", "DIR", "the stem cache that `velmora bake` filled (default " + cacheDir + ")", cacheDir)
        .Number("--quality", "Q", "Vorbis quality, above -0.1 up to 1 (default 0.3)", quality, -0.1f)
        .Int("--jobs", "N", "stems encoded at once", jobs, 1, 64)
        .Flag("--quiet", "say nothing but errors", quiet);
    if (auto status = table.ParseOrExit(argc, argv, "velmora web-stems")) return *status;
    if (out.empty()) {
        std::fprintf(stderr, "velmora web-stems: --out DIR names where the stems go\n");
        return 2;
    }
    if (quality > 1) {
        std::fprintf(stderr, "velmora web-stems: --quality goes up to 1, not %g\n", quality);
        return 2;
    }
    std::string error;
    const fs::path assets = AssetFolder::Resolve(argc, argv, error);
    if (assets.empty()) {
        engine::Log::Error("velmora web-stems: " + error);
        return 1;
    }
    const engine::BankSet banks = engine::LoadBanks((assets / "audio").string());
    if (banks.errors > 0) engine::Log::Error("velmora web-stems: the audio banks have errors; see above");

    std::vector<Job> todo;
    int upToDate = 0;
    for (const engine::EventDescription& event : banks.events)
        for (const engine::StemDescription& stem : event.stems) {
            Job job{engine::StemFilePath(cacheDir, event, stem),
                    fs::path(out) / event.path.substr(std::string_view("event:/").size()) / (stem.name + ".ogg")};
            std::error_code a, b;
            const auto wavTime = fs::last_write_time(job.wav, a);
            const auto oggTime = fs::last_write_time(job.ogg, b);
            if (!a && !b && oggTime >= wavTime)
                ++upToDate;
            else
                todo.push_back(std::move(job));
        }

    const auto start = std::chrono::steady_clock::now();
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::mutex say;
    std::vector<std::thread> workers;
    for (int w = 0; w < std::min<int>(jobs, static_cast<int>(todo.size())); ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < todo.size();) {
                std::string why;
                const bool ok = Encode(todo[i], quality, &why);
                std::lock_guard lock(say);
                if (!ok) {
                    ++failed;
                    std::fprintf(stderr, "velmora web-stems: %s: %s (run `velmora bake` first)\n", todo[i].wav.c_str(),
                                 why.c_str());
                } else if (!quiet) {
                    std::fprintf(stderr, "  %s\n", todo[i].ogg.string().c_str());
                }
            }
        });
    for (std::thread& t : workers) t.join();
    std::uintmax_t bytes = 0;
    for (const engine::EventDescription& event : banks.events)
        for (const engine::StemDescription& stem : event.stems) {
            std::error_code ec;
            const auto size = fs::file_size(
                fs::path(out) / event.path.substr(std::string_view("event:/").size()) / (stem.name + ".ogg"), ec);
            if (!ec) bytes += size;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "velmora web-stems: %zu stems encoded, %d up to date, %d failed; %.1f MB in %s, in %.1f s\n",
                 todo.size() - static_cast<size_t>(failed.load()), upToDate, failed.load(), bytes / 1e6, out.c_str(),
                 seconds);
    return failed > 0 ? 1 : 0;
}

}  // namespace

VELMORA_COMMAND("web-stems", "encode the baked stems as Ogg Vorbis for the browser edition", RunWebStems);
