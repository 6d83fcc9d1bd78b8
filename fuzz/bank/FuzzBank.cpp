// Feeds arbitrary text to the audio bank reader: up to the first NUL byte as one bank,
// the rest as a second, so that globals and event paths shared between banks are
// reached too. Besides the sanitizers' checks it holds every event that survives to
// what the mixer's flat per-voice arrays and the beat list rely on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "engine/audio/Bank.h"
#include "engine/core/Log.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t nul = text.find('\0');
    engine::BankSet set;
    int errors = engine::ParseBank(text.substr(0, nul), "a.bank", set);
    if (nul != std::string_view::npos) errors += engine::ParseBank(text.substr(nul + 1), "b.bank", set);
    errors += engine::FinishBanks(set);
    Check(errors == set.errors && errors >= 0);

    Check(static_cast<int>(set.globals.size()) <= engine::kMaxGlobalParams);
    for (const auto& g : set.globals) Check(g.start >= 0 && g.start <= 1);
    std::set<std::string> paths;
    for (const engine::EventDescription& ev : set.events) {
        Check(paths.insert(ev.path).second);
        Check(ev.path.starts_with("event:/"));
        Check(engine::BusIndex(ev.bus) >= 0);
        Check(ev.length > 0 && ev.length <= 3600 && ev.tail >= 0 && ev.tail <= 60);
        Check(ev.fadeout >= 0 && ev.fadeout <= 60);
        Check(!ev.stems.empty() && static_cast<int>(ev.stems.size()) <= engine::kMaxStemsPerEvent);
        Check(static_cast<int>(ev.params.size()) <= engine::kMaxParamsPerEvent);
        for (const auto& p : ev.params) Check(p.start >= 0 && p.start <= 1);
        for (const engine::StemDescription& stem : ev.stems) {
            for (const engine::GainFactor& f : stem.gain) {
                switch (f.kind) {
                    case engine::GainFactor::Kind::Constant: Check(f.constant >= 0); break;
                    case engine::GainFactor::Kind::EventParam:
                        Check(f.index >= 0 && f.index < static_cast<int>(ev.params.size()));
                        break;
                    case engine::GainFactor::Kind::GlobalParam:
                        Check(f.index >= 0 && f.index < static_cast<int>(set.globals.size()));
                        break;
                }
            }
            if (stem.source == engine::StemDescription::Source::Notes) Check(!stem.notes.empty());
            for (const engine::SynthNote& n : stem.notes)
                Check(n.start >= 0 && n.duration > 0 && std::isfinite(n.start + n.duration) && n.key >= 0 &&
                      n.key < 128 && n.velocity > 0 && n.velocity < 128);
        }
        for (std::size_t i = 1; i < ev.tempo.size(); ++i) Check(ev.tempo[i - 1].at < ev.tempo[i].at);
        if (!ev.tempo.empty()) Check(ev.tempo.front().at == 0);
        Check(std::is_sorted(ev.markers.begin(), ev.markers.end(),
                             [](const auto& a, const auto& b) { return a.at < b.at; }));
        Check(ev.TotalFrames() > 0);
        // The mixer builds this list for every event it creates: it must stay bounded.
        auto beats = engine::ComputeBeats(ev.tempo, ev.TotalSeconds());
        Check(beats.size() <= static_cast<std::size_t>(ev.TotalSeconds() * 1000 / 60) + ev.tempo.size() + 1);
        for (std::size_t i = 1; i < beats.size(); ++i) Check(beats[i - 1].at <= beats[i].at);
        Check(set.Find(ev.path) == &ev);
    }
    return 0;
}
