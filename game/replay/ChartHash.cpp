/*
 * Computes a SHA-256 digest over the parts of a song that bear on how a run is judged at one
 * difficulty. ChartHash feeds one Sha256 object a fixed opening text, four numbers and then the
 * notes and obstacles, as the song's own lists or as file bytes. Add takes pieces of whatever
 * size, because the object holds back an unfinished block until later bytes or Finish complete it.
 * Numbers are split into bytes by shifts, so the machine's byte order does not reach the digest.
 */
#include "game/replay/ChartHash.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

#include "game/chart/ChartLoader.h"

// ---- SHA-256 -------------------------------------------------------------------------------

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

}  // namespace

Sha256::Sha256()
    // The first 32 bits of the fractional parts of the square roots of the first 8 primes.
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Block(const uint8_t* p) {
    uint32_t w[64];
    // Reads exactly 64 bytes from `p` as sixteen big-endian words; the other 48 are mixed from
    // these.
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
               static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    // The sums are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the old state rather than replacing it, which chains each block to those before it;
    // blocks must therefore come in message order.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
}

void Sha256::Add(std::span<const uint8_t> bytes) {
    totalBytes_ += bytes.size();
    size_t at = 0;
    // Tops up the held-back block first. With 40 bytes pending and 100 coming in, 24 complete that
    // block, the next 64 are hashed straight from the input, and 12 stay pending.
    if (pendingBytes_ > 0) {
        const size_t take = std::min(bytes.size(), pending_.size() - pendingBytes_);
        std::memcpy(pending_.data() + pendingBytes_, bytes.data(), take);
        pendingBytes_ += take;
        at = take;
        // Still short of a block. Going on would set pendingBytes_ to 0 and lose what is held.
        if (pendingBytes_ < pending_.size()) return;
        Block(pending_.data());
        pendingBytes_ = 0;
    }
    for (; at + 64 <= bytes.size(); at += 64) Block(bytes.data() + at);
    // Fewer than 64 bytes are left here, so they fit and pendingBytes_ stays below a full block
    // between calls.
    std::memcpy(pending_.data(), bytes.data() + at, bytes.size() - at);
    pendingBytes_ = bytes.size() - at;
}

// The bit count is taken before padding, since Add counts the padding bytes too. A 3-byte message
// gets 0x80 and 52 zeros; with 60 bytes pending, 0x80 and three zeros close that block and 56 more
// zeros start the next. The padding stays in the state, so an object gives one digest and is then
// used up.
ChartDigest Sha256::Finish() {
    // The padding: a 1 bit, zeros up to 56 bytes of the last block, the length in bits.
    const uint64_t bits = totalBytes_ * 8;
    const uint8_t one = 0x80;
    Add({&one, 1});
    const uint8_t zero = 0;
    while (pendingBytes_ != 56) Add({&zero, 1});
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Add({length, 8});
    ChartDigest out{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(h_[i] >> (24 - 8 * j));
    return out;
}

// ---- the chart's digest ------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

void AddNumber(Sha256& sha, uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    sha.Add({b, 8});
}

// A length-prefixed section, so that no two different sets of parts hash alike.
void AddSection(Sha256& sha, std::string_view name, std::span<const uint8_t> bytes) {
    sha.Add(name);
    AddNumber(sha, bytes.size());
    sha.Add(bytes);
}

// T has to be four bytes wide for the bit_cast. Floats go in by their bits, so 0.0 and -0.0 hash
// differently. A null list hashes as an empty one.
template <class T>
void AddList(Sha256& sha, std::string_view name, const std::vector<T>* list) {
    std::vector<uint8_t> bytes;
    if (list)
        for (T v : *list) {
            uint32_t u = std::bit_cast<uint32_t>(v);
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        }
    AddSection(sha, name, bytes);
}

// The chart file the run reads.
void AddChartFile(Sha256& sha, std::string_view name, const SongInfo& song, const std::string& file) {
    const fs::path path = ChartLoader::ChartPath(song, file);
    // A name that is empty or names a folder reads as no file, as it does for the spawner.
    std::error_code ec;
    std::ifstream in;
    if (fs::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) {
        char buffer[4096];
        // The last, short read fails but still delivers bytes; the gcount test keeps them, and the
        // read after it delivers none and ends the loop.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    // An empty file does not come this way: it opens, and is hashed as a section of length 0,
    // apart from a missing one.
    if (!in.is_open() || in.bad()) {
        sha.Add(name);
        AddNumber(sha, ~0ull);  // absent: no length a file can have
        return;
    }
    AddSection(sha, name, bytes);
}

}  // namespace

ChartDigest ChartHash(const SongInfo& song, GAME_DIFFICULT difficulty) {
    Sha256 sha;
    // This text, the section names, their order and the widths of the numbers all go into the
    // digest. Changing one changes the digest of charts that were not edited, and replays already
    // saved would no longer match them.
    sha.Add(std::string_view("velmora chart 1"));
    AddNumber(sha, static_cast<uint64_t>(difficulty));
    AddNumber(sha, std::bit_cast<uint32_t>(song.songDuration));
    AddNumber(sha, std::bit_cast<uint32_t>(song.GetSpeed(difficulty)));
    AddNumber(sha, static_cast<uint32_t>(song.GetNoteTotal(difficulty)));
    if (song.isNotesOk) {
        // The definition's own lists stand in for the files.
        AddList(sha, "note times", song.GetNotesTime(difficulty));
        AddList(sha, "note layers", song.GetNotesLayers(difficulty));
        AddList(sha, "groups", song.GetGroup(difficulty));
        AddList(sha, "obstacle times", song.GetObstaculesTime(difficulty));
        AddList(sha, "obstacle layers", song.GetObstaculesLayers(difficulty));
    } else {
        AddChartFile(sha, "notes chart", song, song.GeMidiNotes(difficulty));
        AddChartFile(sha, "obstacles chart", song, song.GeMidiObstacules(difficulty));
    }
    return sha.Finish();
}

std::string DigestText(const ChartDigest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : digest) {
        // High half first, so a byte of 10 becomes "0a" and each byte takes two digits.
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}
