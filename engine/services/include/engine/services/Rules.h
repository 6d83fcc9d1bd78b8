// engine/services Rules: what the services accept, shared by the local service, the
// game's network client, the game's rename box and the velmora-services server, so that
// all of them refuse the same. Player names go through utf8proc (NFC, case folding and
// the Unicode categories); nothing else here depends on more than the standard library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::services {

// Why a new player's name is refused; None when it is taken as it is (in its NFC form).
enum class NameProblem {
    None,
    Length,      // empty, or more than 32 bytes of UTF-8 once normalised
    Encoding,    // not well-formed UTF-8
    Edge,        // starts or ends with a space
    Invisible,   // a control, format, bidirectional or zero-width character, a line or
                 // paragraph separator, the byte-order mark: what makes two names that
                 // look alike differ
    Unassigned,  // a code point Unicode has not given a meaning yet (nor a category)
};

// The rule for a name a player chooses (a new account, a rename): 1 to 32 bytes of
// well-formed UTF-8 in NFC, without invisible characters, not starting or ending with a
// space. *normal receives the NFC form, the one to store and show. Names compare for
// uniqueness by PlayerNameKey.
NameProblem CheckPlayerName(std::string_view name, std::string* normal);
inline bool ValidPlayerName(std::string_view name) { return CheckPlayerName(name, nullptr) == NameProblem::None; }
// The reason to show for a refusal, in English (the server's answers and the log).
const char* NameRefusal(NameProblem problem);

// What names are compared by: NFKC with Unicode case folding, without the characters
// CheckPlayerName calls invisible, so that "Alice", "ALICE", "ａｌｉｃｅ" and "ali\u200bce" are one
// name. Defined for any UTF-8 text (a name stored before the rule above held too);
// ill-formed bytes are kept as they are.
std::string PlayerNameKey(std::string_view name);

// The looser test of a name typed to sign in: names stored before the rule above was
// in force may hold what it refuses, and must still sign in. 1 to 32 bytes of
// well-formed UTF-8 without C0 controls.
bool PlausibleSignInName(std::string_view name);

// Achievement, leaderboard and saved-game names: 1 to 64 of A-Z a-z 0-9 _ - .
bool ValidIdentifier(std::string_view id);
// Passwords: 8 to 128 bytes.
bool ValidPassword(std::string_view password);

// The save text of all songs is well under a kilobyte; 64 KiB leaves room and still
// keeps one player from filling the disk.
constexpr size_t kMaxSaveData = 64 * 1024;
// A cover picture is a small PNG.
constexpr size_t kMaxCover = 256 * 1024;
constexpr size_t kMaxDescription = 256;
// Any request body: a commit with the largest data and cover in base64, plus room.
constexpr size_t kMaxRequestBody = 512 * 1024;
// A played time beyond 100 years is not a played time.
constexpr double kMaxPlayedSeconds = 100.0 * 365 * 24 * 3600;

// What one account may keep of saved games. The game makes one; twenty leave room for
// a player who keeps several on purpose. Eight megabytes hold twenty saves with their
// largest covers (20 x 320 KiB is 6.25 MiB) and stop one account filling the disk.
struct SaveLimits {
    int maxSaves = 20;
    int64_t maxBytes = 8 * 1000 * 1000;
};

}  // namespace engine::services
