/*
 * Renders a finished Composition into its asset files: MIDI, a song definition, a card picture and
 * a music bank. WriteOutputs drives the work, building each file's content in memory and handing
 * it to one write helper, and it stops at the first failure. The text builders read the
 * composition without changing it. The picture is computed pixel by pixel from a distance field
 * and then encoded as PNG. The song's id ties everything together: it forms the file names on disk
 * and the references inside the texts, so both sides have to be changed together.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "composer/Composer.h"
#include "engine/core/SafeFile.h"
#include "game/values/RunTypes.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace composer {

namespace {

// Plain decimal with "." whatever the locale, shortest form that reads back the same.
std::string Num(double v) {
    char buf[64];
    // Seventeen significant digits are enough for any finite double to read back exactly, so the
    // loop needs to go no further.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    std::string s = buf;
    // %g may pick an exponent; charts never need one, so spell it out.
    if (s.find('e') != std::string::npos) {
        // Reached by whole numbers ending in zeros and by values nearer zero than 0.0001. For
        // example 120 already reads back at precision 2 as "1.2e+02"; here it becomes
        // "120.000000", loses its zeros, then its point, and ends as "120". The point stops the
        // stripping, so the zeros of the whole part survive. Six decimals are kept, so 0.0000001
        // comes out as "0".
        std::snprintf(buf, sizeof buf, "%.6f", v);
        s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

// Field names of a definition end in the difficulty's English word (midiFileEasy).
const char* kFieldDifficulty[3] = {kDifficulties[0].english.data(), kDifficulties[1].english.data(),
                                   kDifficulties[2].english.data()};

}  // namespace

// Index 0, 1 and 2 mean easy, medium and hard in the charts, the velocities and both difficulty
// loops, so the arrays must share that order.
std::string SongDefinitionText(const Composition& c) {
    const SongSource& s = c.source;
    std::ostringstream o;
    o << "# " << s.name << ": written by velmora-compose from assets/songs/src/" << s.id
      << ".tune. Edit the source and run the composer again rather than this file.\n";
    o << "songName = " << s.name << "\n";
    o << "artistName = " << s.artist << "\n";
    o << "totalNotesEasy = " << c.charts[0].notes.size() << "\n";
    o << "totalNotesMediun = " << c.charts[1].notes.size() << "\n";
    o << "totalNotesHard = " << c.charts[2].notes.size() << "\n";
    o << "easyVelocity = " << Num(s.velocities[0]) << "\n";
    o << "mediumVelocity = " << Num(s.velocities[1]) << "\n";
    o << "hardVelocity = " << Num(s.velocities[2]) << "\n";
    o << "songDuration = " << Num(c.songDuration) << "\n";
    o << "skyType = " << (s.dark ? "DARK" : "LIGHT") << "\n";
    o << "image = images/" << s.id << ".png\n";
    o << "musicRefEvent = event:/music/" << s.id << "\n";
    for (int d = 0; d < 3; ++d) {
        // The file names here must equal those WriteOutputs builds from the same id and
        // kDifficultyFileNames entry, or the definition points at files that are not there.
        o << "midiFile" << kFieldDifficulty[d] << " = " << s.id << "_" << kDifficultyFileNames[d] << ".mid\n";
        o << "midiFile" << kFieldDifficulty[d] << "Obstacules = " << s.id << "_" << kDifficultyFileNames[d]
          << "_obstacles.mid\n";
    }
    for (int d = 0; d < 3; ++d)
        o << "idAchievement" << kFieldDifficulty[d] << " = achievement_" << s.id << "_" << kDifficultyFileNames[d]
          << "\n";
    o << "idSaveGame = " << s.save << "\n";
    o << "isNotesOk = false\n";
    return o.str();
}

std::string BankText(const Composition& c) {
    const SongSource& s = c.source;
    std::ostringstream o;
    o << "# Music of " << s.name << ": written by velmora-compose from assets/songs/src/" << s.id << ".tune.\n";
    o << "global melody = 1\n\n";
    o << "[event:/music/" << s.id << "]\n";
    o << "bus = bus/Master/Music\n";
    o << "length = " << Num(c.songDuration) << "\n";
    o << "tail = 2\n";
    o << "fadeout = 1.5\n";
    o << "param intensity = 1\n";
    o << "param melody = 1\n";
    // These stem names come back in the gain lines below, where the intensity and melody gains
    // follow the parameters declared above; the melody is also scaled by the global value.
    for (const char* stem : {"base", "intensity", "melody"})
        o << "stem " << stem << " = arrangement " << s.id << " " << stem << "\n";
    o << "gain base = 1\n";
    o << "gain intensity = intensity\n";
    o << "gain melody = melody * global:melody\n";
    // Beats of the signature: eighths for x/8.
    const double perQuarter = s.meter.denominator / 4.0;
    // The signature goes on the first tempo line alone; later points change the speed under that
    // same signature.
    bool first = true;
    for (const TempoMap::Point& p : c.tempo.Points()) {
        // 60,000,000 over the microseconds per quarter gives quarters per minute, and perQuarter
        // turns that into beats of the signature. At 500,000 microseconds, 4/4 gives 120 * 1 =
        // 120, while 6/8 gives 120 * 2 = 240.
        o << "tempo = " << Num(c.tempo.Seconds(p.tick)) << " " << Num(60'000'000.0 / p.microsPerQuarter * perQuarter);
        if (first) o << " " << s.meter.numerator << "/" << s.meter.denominator;
        o << "\n";
        first = false;
    }
    // Chart time starts six seconds into the music clock, the same offset Describe in
    // Playfield.cpp subtracts for its messages.
    o << "marker = 6 Chart zero\n";
    for (const auto& [at, name] : c.sectionMarks) o << "marker = " << Num(at) << " " << name << "\n";
    return o.str();
}

// ---------------------------------------------------------------- card picture

namespace {

struct Rgb {
    double r, g, b;
};

// Skips the first character and reads the rest as one hexadecimal number, red in the high byte:
// "#FF8000" gives 1.0, about 0.502 and 0. An empty string makes substr throw, and text without
// leading hex digits makes stoul throw.
Rgb Hex(const std::string& h) {
    auto v = std::stoul(h.substr(1), nullptr, 16);
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

Rgb Lerp(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct V2 {
    double x, y;
};

double Length(V2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Distance from p to the nearest point of the segment. The clamp holds the projection between the
// two ends, so beyond them the distance is to an end point; subtracting a half width from the
// result therefore gives a bar with round ends. a and b must differ, as their squared distance is
// the divisor.
double Segment(V2 p, V2 a, V2 b) {
    V2 pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
    const double h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0, 1.0);
    return Length({pa.x - ba.x * h, pa.y - ba.y * h});
}

// Signed distance to a polygon (negative inside).
double Polygon(V2 p, const std::vector<V2>& v) {
    double d = 1e9;
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is covered without
    // repeating the first point in the list.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        d = std::min(d, Segment(p, v[j], v[i]));
        // Even-odd test: each edge crossed to the right of p flips the flag, which also works for
        // concave outlines like the star and crown. Comparing with > at both ends counts a shared
        // vertex consistently, and it rules out level edges before the division by their height.
        if (((v[i].y > p.y) != (v[j].y > p.y)) &&
            (p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x))
            inside = !inside;
    }
    return inside ? -d : d;
}

double Circle(V2 p, V2 c, double r) { return Length({p.x - c.x, p.y - c.y}) - r; }

// Distance field of the motif in a unit square (0..1, y down).
double Motif(const std::string& motif, V2 p) {
    const double pi = 3.14159265358979323846;
    if (motif == "star") {
        std::vector<V2> v;
        for (int i = 0; i < 10; ++i) {
            // Starts at minus a quarter turn, which is up because y grows downwards, and
            // alternates outer and inner radius every 36 degrees. The first point is (0.5, 0.17).
            const double a = -pi / 2 + i * pi / 5;
            const double r = i % 2 == 0 ? 0.3 : 0.13;
            v.push_back({0.5 + r * std::cos(a), 0.47 + r * std::sin(a)});
        }
        return Polygon(p, v);
    }
    // In these fields min joins shapes, max intersects them, and max with a negated field cuts one
    // out: here the second circle bites the crescent out of the first.
    if (motif == "moon") return std::max(Circle(p, {0.5, 0.47}, 0.26), -Circle(p, {0.6, 0.4}, 0.22));
    if (motif == "sun") {
        double d = Circle(p, {0.5, 0.47}, 0.15);
        for (int i = 0; i < 12; ++i) {
            const double a = i * pi / 6;
            d = std::min(d, Segment(p, {0.5 + 0.21 * std::cos(a), 0.47 + 0.21 * std::sin(a)},
                                    {0.5 + 0.31 * std::cos(a), 0.47 + 0.31 * std::sin(a)}) -
                                0.018);
        }
        return d;
    }
    if (motif == "wave") {
        double d = 1e9;
        for (int k = 0; k < 3; ++k) {
            const double y0 = 0.36 + k * 0.12;
            const double y = y0 + 0.05 * std::sin((p.x - 0.1 * k) * 2 * pi * 1.5);
            // Measures straight up or down to the curve, not to its nearest point. Outside the x
            // range d stays huge, which cuts the waves off at both sides.
            if (p.x > 0.15 && p.x < 0.85) d = std::min(d, std::fabs(p.y - y) - 0.022);
        }
        return d;
    }
    if (motif == "leaf") {
        // A lens of two circles; its long axis runs from top left to bottom right.
        const double body = std::max(Circle(p, {0.31, 0.57}, 0.34), Circle(p, {0.69, 0.37}, 0.34));
        const double vein = Segment(p, {0.37, 0.24}, {0.63, 0.70}) - 0.012;
        const double stem = Segment(p, {0.6, 0.66}, {0.68, 0.8}) - 0.016;
        // The vein is cut from the body before the stem is joined, so the cut cannot notch the
        // stem.
        return std::min(std::max(body, -vein), stem);
    }
    if (motif == "crown") {
        return Polygon(
            p, {{0.22, 0.66}, {0.22, 0.34}, {0.36, 0.48}, {0.5, 0.28}, {0.64, 0.48}, {0.78, 0.34}, {0.78, 0.66}});
    }
    if (motif == "mountain") {
        const double a = Polygon(p, {{0.12, 0.7}, {0.42, 0.26}, {0.62, 0.56}, {0.7, 0.46}, {0.9, 0.7}});
        return a;
    }
    if (motif == "anchor") {
        double d = Segment(p, {0.5, 0.26}, {0.5, 0.7}) - 0.025;
        d = std::min(d, Segment(p, {0.38, 0.34}, {0.62, 0.34}) - 0.022);
        // The absolute value turns a disc into its outline, here a ring of radius 0.045 and half
        // width 0.018.
        d = std::min(d, std::fabs(Circle(p, {0.5, 0.26}, 0.045)) - 0.018);
        const double arc = std::fabs(Circle(p, {0.5, 0.5}, 0.2)) - 0.025;
        // Keeps the part of the large ring below y = 0.55, leaving the curved arms.
        d = std::min(d, std::max(arc, 0.55 - p.y));
        d = std::min(d, Polygon(p, {{0.26, 0.6}, {0.33, 0.5}, {0.36, 0.62}}));
        d = std::min(d, Polygon(p, {{0.74, 0.6}, {0.67, 0.5}, {0.64, 0.62}}));
        return d;
    }
    // An unknown motif is infinitely far away for practical purposes: cover and halo both clamp to
    // 0 and the card shows just its background.
    return 1e9;
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> png;
    // The callback appends each block it receives, with the vector passed through the context
    // pointer. Rows are packed without padding, so rgb must hold width * height * 3 bytes.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(ctx);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, width, height, 3, rgb.data(), width * 3);
    return png;
}

std::vector<uint8_t> CardPng(const SongSource& song) {
    constexpr int kSize = 256;
    const Rgb top = Hex(song.colorTop), bottom = Hex(song.colorBottom);
    const Rgb light{1.0, 0.97, 0.9};
    std::vector<uint8_t> pixels(kSize * kSize * 3);
    uint64_t seed = 0;
    // Unsigned wrap-around is harmless here; the same id gives the same seed, and so the same
    // specks on every run.
    for (unsigned char ch : song.id) seed = seed * 131 + ch;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const V2 p{(x + 0.5) / kSize, (y + 0.5) / kSize};
            Rgb c = Lerp(top, bottom, p.y);
            // A soft glow behind the motif.
            const double glow = std::exp(-std::pow(Length({p.x - 0.5, p.y - 0.47}) / 0.33, 2));
            c = Lerp(c, Lerp(top, light, 0.35), 0.55 * glow);
            // A few fixed specks of light on dark cards.
            if (song.dark) {
                const uint64_t cell =
                    (static_cast<uint64_t>(x / 8) * 73856093u) ^ (static_cast<uint64_t>(y / 8) * 19349663u) ^ seed;
                // Picks about one in 97 of the 8 by 8 pixel cells, roughly ten of 1024, and lights
                // a single pixel in each.
                if ((cell * 2654435761u) % 97 == 0 && x % 8 == 3 && y % 8 == 4) c = Lerp(c, light, 0.8);
            }
            const double d = Motif(song.motif, p);
            // Scales the distance to pixels for a one-pixel soft edge: 0.5 on the outline, 1 from
            // half a pixel inside, 0 from half a pixel outside.
            const double cover = std::clamp(0.5 - d * kSize, 0.0, 1.0);
            // Fades from a quarter at the outline to nothing at 1/18 of the card, about 14 pixels
            // out.
            const double halo = std::clamp(1.0 - d * 18, 0.0, 1.0) * 0.25;
            c = Lerp(c, light, std::max(cover * 0.92, halo * (1 - cover)));
            // A darker band along the bottom for the card's text.
            if (p.y > 0.8) c = Lerp(c, bottom, 0.5 * (p.y - 0.8) / 0.2);
            const size_t i = (static_cast<size_t>(y) * kSize + x) * 3;
            pixels[i] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
            pixels[i + 1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
            pixels[i + 2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
        }
    }
    return EncodePng(kSize, kSize, pixels);
}

// ---------------------------------------------------------------- files

namespace {

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size, std::string* error) {
    // Passing ec keeps create_directories from throwing on a filesystem error. Its result is not
    // examined, so the outcome reported is that of the write itself.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return engine::WriteFileSafely(path, std::string_view(static_cast<const char*>(data), size), error);
}

bool WriteText(const std::filesystem::path& path, const std::string& text, std::string* error) {
    return WriteFile(path, text.data(), text.size(), error);
}

bool WriteMidi(const std::filesystem::path& path, const engine::MidiWriter& w, std::string* error) {
    const std::vector<uint8_t> bytes = w.Bytes();
    return WriteFile(path, bytes.data(), bytes.size(), error);
}

}  // namespace

// Returns false at the first write that fails, leaving the files already written in place.
bool WriteOutputs(const Composition& c, const std::string& assetsDir, std::string* error) {
    const std::filesystem::path root(assetsDir);
    const std::string& id = c.source.id;
    if (!WriteMidi(root / "arrangements" / (id + ".mid"), c.arrangement, error)) return false;
    for (int d = 0; d < 3; ++d) {
        const std::string base = id + "_" + kDifficultyFileNames[d];
        if (!WriteMidi(root / "midi" / (base + ".mid"), ChartMidi(c, d, false), error)) return false;
        if (!WriteMidi(root / "midi" / (base + "_obstacles.mid"), ChartMidi(c, d, true), error)) return false;
    }
    if (!WriteText(root / "songs" / (id + ".song"), SongDefinitionText(c), error)) return false;
    const std::vector<uint8_t> png = CardPng(c.source);
    if (!WriteFile(root / "songs" / "images" / (id + ".png"), png.data(), png.size(), error)) return false;
    if (!WriteText(root / "audio" / "music" / (id + ".bank"), BankText(c), error)) return false;
    return true;
}

}  // namespace composer
