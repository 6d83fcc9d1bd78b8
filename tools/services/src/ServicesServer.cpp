/*
 * Answers the game services' HTTP requests in JSON: accounts, sessions, achievements, scores and
 * saved games, all kept in a store the caller supplies. A request goes through Route, which parses
 * its body, then, where an account is needed, through Authorise, which turns the token into an
 * account id, and then to a handler that checks its input, calls the store and returns a Reply for
 * Route to write out. Handlers run on several request threads, so the store is called from more
 * than one at once. Construct first, then call Bind, then either Serve, which blocks, or Start,
 * which serves on a thread of its own; Stop ends both.
 */
#include "services/ServicesServer.h"

#include "WebPage.h"

#include <httplib.h>
#include <sodium.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "PasswordHashers.h"
#include "PasswordMemory.h"
#include "ThreadPerConnection.h"
#include "engine/core/Log.h"
#include "engine/services/Rules.h"
#include "engine/services/Wire.h"

namespace velmora::services {

using engine::Log;
using nlohmann::json;
namespace es = engine::services;
namespace wire = engine::services::wire;

namespace {

// A token is 32 random bytes written as 64 hex digits.
constexpr size_t kTokenBytes = 32;
// Scores above a thousand million million are not points of a run.
constexpr int64_t kMaxScore = 1'000'000'000'000'000;
constexpr int kMaxScoreRows = 100;

// What a handler returns. The default status of 200 carries meaning: Route takes it, after
// parsing, as the sign that nothing has been refused yet.
struct Reply {
    int status = 200;
    json body = json::object();
};

Reply Error(int status, std::string message) { return Reply{status, json{{"error", std::move(message)}}}; }

std::string Hex(const unsigned char* bytes, size_t n) {
    // sodium_bin2hex also writes a closing zero, so the buffer has one char more than the digits
    // and pop_back takes it off: 32 bytes need 65 chars and leave a string of 64.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

// The store sees a session's token only as this digest, at creation, lookup and deletion alike.
// There is no key and no salt, so the same token always gives the same digest, which is what lets
// it serve as the lookup key.
std::string TokenHash(const std::string& token) {
    unsigned char h[crypto_generichash_BYTES];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    return Hex(h, sizeof h);
}

// Run before a token is hashed or looked up, so a malformed one costs no store call. Lower case
// only, because Hex writes lower case: the same token typed with A-F would hash to something else.
bool IsTokenShape(const std::string& t) {
    if (t.size() != kTokenBytes * 2) return false;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Shown text (a description): bounded, no control characters.
bool ValidText(const std::string& s, size_t max) {
    // size() counts bytes, so a two-byte UTF-8 letter uses up two of max.
    if (s.size() > max) return false;
    // The bytes are read as unsigned because UTF-8 uses values above 0x7f. Where char is signed,
    // 0xC3 (the first byte of é) would be -61, fall below 0x20 and be refused as a control
    // character.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

// The state behind the server and its handlers. The store is held by reference and must outlive
// the server. Members are built in the order they are declared, so options must stay above
// hashers, whose size is read from it; by then the constructor's own argument has been moved from.
struct ServicesServer::Impl {
    es::ServiceStore& store;
    es::Catalog catalog;
    ServerOptions options;
    httplib::Server http;
    PasswordHashers hashers;
    std::thread thread;
    int boundPort = 0;
    // The listening socket, stored by the socket options callback while Bind runs; -1 until then.
    int socket = -1;

    Impl(es::ServiceStore& s, es::Catalog c, ServerOptions o)
        : store(s),
          catalog(std::move(c)),
          options(std::move(o)),
          hashers(std::max(1, options.passwordHashSlots), options.passwordHashQueue) {}

    // Seconds since 1970. options.clock, when set, takes the system clock's place for session
    // expiry and for the times handed to the store, so it must count in the same unit.
    int64_t Now() const {
        if (options.clock) return options.clock();
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // --- sessions ---

    // The account of the request's token, or the refusal to send.
    std::optional<int64_t> Authorise(const httplib::Request& req, Reply* refusal) {
        // An absent header reads as an empty string, which gets its own message; the refusals
        // after it say less about what was wrong.
        std::string h = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (h.empty()) {
            *refusal = Error(401, "sign in first");
            return std::nullopt;
        }
        // Without the exact "Bearer " prefix the token becomes empty, and the shape check below
        // refuses it, so no separate branch is needed.
        std::string token = h.compare(0, prefix.size(), prefix) == 0 ? h.substr(prefix.size()) : std::string();
        if (!IsTokenShape(token)) {
            *refusal = Error(401, "invalid token");
            return std::nullopt;
        }
        std::string hash = TokenHash(token);
        auto session = store.FindSession(hash);
        if (!session) {
            *refusal = Error(401, "invalid token");
            return std::nullopt;
        }
        // The expiry second itself is already too late: a session that expires at 1000 works at
        // 999 and is refused at 1000. Its row is deleted on the way, so the same token sent again
        // is answered as invalid, not expired.
        if (session->expiresAt <= Now()) {
            store.DeleteSession(hash);
            *refusal = Error(401, "token expired");
            return std::nullopt;
        }
        return session->accountId;
    }

    // Shared by CreateAccount, which passes 201, and SignIn, which passes 200. The reply is the
    // only place the token itself goes; a client that loses it has to sign in again.
    Reply NewSession(int64_t accountId, const std::string& name, int status) {
        unsigned char raw[kTokenBytes];
        randombytes_buf(raw, sizeof raw);
        std::string token = Hex(raw, sizeof raw);
        int64_t expires = Now() + options.sessionSeconds;
        store.CreateSession(TokenHash(token), accountId, expires);
        return Reply{status, json{{"token", token}, {"name", name}, {"expires_at", expires}}};
    }

    // A new account's name must pass the whole rule (and is kept in its NFC form); a
    // sign-in's only needs to be a name that could have been stored, so that names kept
    // from before the rule still sign in.
    static bool ReadCredentials(const json& body, bool newName, std::string* name, std::string* password,
                                Reply* refusal) {
        if (!wire::Get(body, "name", name) || !wire::Get(body, "password", password)) {
            *refusal = Error(400, "name and password are needed");
            return false;
        }
        // Only a new name is overwritten, with its normal form, so CreateAccount stores and
        // answers with that form and not with what was typed. A sign-in's name goes to the store
        // as it came.
        if (newName) {
            std::string normal;
            es::NameProblem problem = es::CheckPlayerName(*name, &normal);
            if (problem != es::NameProblem::None) {
                *refusal = Error(400, es::NameRefusal(problem));
                return false;
            }
            *name = std::move(normal);
        } else if (!es::PlausibleSignInName(*name)) {
            *refusal = Error(400, es::NameRefusal(es::NameProblem::Length));
            return false;
        }
        if (!es::ValidPassword(*password)) {
            *refusal = Error(400, "a password is 8 to 128 characters");
            return false;
        }
        return true;
    }

    // Runs one Argon2id hash on a hashing thread. Each takes 64 MiB and a twentieth of
    // a second of a core: a burst waits for a thread, and past the queue's length it is
    // turned away.
    bool Hashing(const std::function<void()>& fn) { return hashers.Run(fn); }

    // Sent when PasswordHashers did not run the hash at all. No account or session has been
    // written by then, so the client can simply repeat the request.
    static Reply Busy() { return Error(429, "too many sign-ins at once, try again in a moment"); }

    Reply CreateAccount(const json& body) {
        std::string name, password;
        Reply refusal;
        if (!ReadCredentials(body, true, &name, &password, &refusal)) return refusal;
        char hash[crypto_pwhash_STRBYTES];
        int rc = -1;
        // The lambda writes to locals of this call through references. That holds because Hashing
        // returns only after the job has finished, or without having queued it.
        bool ran = Hashing([&] {
            rc = crypto_pwhash_str(hash, password.data(), password.size(), options.passwordCost.ops,
                                   options.passwordCost.memoryBytes);
        });
        // Must come after Hashing, since the hashing thread reads the password's bytes in place.
        sodium_memzero(password.data(), password.size());
        // Tested before rc, which is still -1 when the hash never ran: the other way round, a full
        // queue would be reported as a lack of memory.
        if (!ran) return Busy();
        if (rc != 0) return Error(503, "out of memory, try again");
        // The name's uniqueness is left to this call and not looked up beforehand, so of two
        // requests for one name at the same moment the store decides which gets it. An empty
        // result becomes the 409.
        auto id = store.CreateAccount(name, hash, Now());
        if (!id) return Error(409, "that name is taken");
        return NewSession(*id, name, 201);
    }

    Reply SignIn(const json& body) {
        std::string name, password;
        Reply refusal;
        // The refusal's own text is dropped: a malformed sign-in gets the same answer as a wrong
        // password.
        if (!ReadCredentials(body, false, &name, &password, &refusal)) return Error(401, "wrong name or password");
        auto account = store.FindAccount(name);
        // ran starts true so that a sign-in that needs no hash, for an unknown name or an account
        // with no password hash, ends in the 401 below and not in Busy. ok can become true only
        // inside the hash, so account is set wherever it is read after that.
        bool ok = false, ran = true;
        if (account && !account->passwordHash.empty())
            ran = Hashing([&] {
                ok = crypto_pwhash_str_verify(account->passwordHash.c_str(), password.data(), password.size()) == 0;
            });
        sodium_memzero(password.data(), password.size());
        if (!ran) return Busy();
        if (!ok) return Error(401, "wrong name or password");
        // Answers with the name as the store holds it, not as the client typed it.
        return NewSession(account->id, account->name, 200);
    }

    // --- routes ---

    using Authed = std::function<Reply(int64_t account, const httplib::Request&, const json& body)>;
    using Open = std::function<Reply(const httplib::Request&, const json& body)>;

    // Registers fn behind the steps every JSON route shares: parse the body, run fn, turn
    // exceptions into statuses, write the reply. The handler keeps the method pointer for its log
    // line, so method must outlive the server; the callers pass literals.
    void Route(const char* method, const char* path, Open fn) {
        auto handler = [this, fn, method](const httplib::Request& req, httplib::Response& res) {
            Reply r;
            try {
                json body = json::object();
                // An empty body counts as an empty object, so GET and DELETE need none, and a POST
                // without one fails on its first missing field.
                if (!req.body.empty()) {
                    // The false turns off parse exceptions; bad JSON comes back as a discarded
                    // value, and the 400 set for it keeps fn from running.
                    body = json::parse(req.body, nullptr, false);
                    if (body.is_discarded()) r = Error(400, "the body is not JSON");
                }
                if (r.status == 200) r = fn(req, body);
            } catch (const json::exception&) {
                // json::exception derives from std::exception, so its clause has to stand before
                // the general one, or a client's malformed value would be logged and answered as a
                // storage failure.
                r = Error(400, "malformed request");
            } catch (const es::SaveLimitExceeded& e) {
                // Too many saved games is the account's state (409); too many bytes, the
                // request's size (413). Either way the reason says what to do.
                r = Error(e.limit == es::SaveLimitExceeded::Limit::Saves ? 409 : 413, e.what());
                r.body["limit"] = e.limit == es::SaveLimitExceeded::Limit::Saves ? "saves" : "bytes";
            } catch (const std::exception& e) {
                // The store failed (a full disk, a locked file, a database gone): say so
                // at once, and keep serving; the client comes back in a moment.
                Log::Error(std::string("velmora-services: ") + method + " " + req.path + ": " + e.what());
                r = Error(503, "storage unavailable, try again");
            }
            // Covers a 503 that a handler returned itself, such as CreateAccount's lack of memory,
            // as well as the store failures caught above.
            if (r.status == 503) res.set_header("Retry-After", "1");
            res.status = r.status;
            // With replace, bytes that are not valid UTF-8 are written as the replacement
            // character. The default is to throw, and this line stands outside the try block.
            res.set_content(r.body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
        };
        std::string m = method;
        if (m == "GET")
            http.Get(path, handler);
        else if (m == "POST")
            http.Post(path, handler);
        else if (m == "PUT")
            http.Put(path, handler);
        else if (m == "DELETE")
            http.Delete(path, handler);
    }

    // Puts Authorise in front of fn, which then receives an account id and never a missing one.
    // Route has parsed the body by then, so bad JSON is answered with 400 even when the token is
    // missing too.
    void RouteAuthed(const char* method, const char* path, Authed fn) {
        Route(method, path, [this, fn](const httplib::Request& req, const json& body) {
            Reply refusal;
            auto account = Authorise(req, &refusal);
            if (!account) return refusal;
            return fn(*account, req, body);
        });
    }

    void Routes() {
        Route("POST", "/v1/accounts", [this](const httplib::Request&, const json& b) { return CreateAccount(b); });
        Route("POST", "/v1/sessions", [this](const httplib::Request&, const json& b) { return SignIn(b); });
        RouteAuthed("GET", "/v1/session", [this](int64_t id, const httplib::Request&, const json&) {
            auto a = store.FindAccount(id);
            // A session can be found while its account is not; the client is then told to treat
            // the token as void.
            if (!a) return Error(401, "invalid token");
            return Reply{200, json{{"name", a->name}}};
        });
        RouteAuthed("DELETE", "/v1/session", [this](int64_t, const httplib::Request& req, const json&) {
            // Authorise has already matched the header's "Bearer " prefix, which is 7 characters
            // long, so substr leaves exactly the token and cannot run past the end.
            store.DeleteSession(TokenHash(req.get_header_value("Authorization").substr(7)));
            return Reply{};
        });
        RouteAuthed("PUT", "/v1/player", [this](int64_t id, const httplib::Request&, const json& b) {
            std::string name, normal;
            if (!wire::Get(b, "name", &name)) return Error(400, "a name is needed");
            es::NameProblem problem = es::CheckPlayerName(name, &normal);
            if (problem != es::NameProblem::None) return Error(400, es::NameRefusal(problem));
            if (!store.RenameAccount(id, normal)) return Error(409, "that name is taken");
            return Reply{200, json{{"name", normal}}};
        });

        RouteAuthed("GET", "/v1/achievements", [this](int64_t id, const httplib::Request&, const json&) {
            json list = json::array();
            for (const auto& a : es::ListAchievements(catalog, store, id)) list.push_back(wire::ToJson(a));
            return Reply{200, json{{"achievements", list}}};
        });
        RouteAuthed("POST", "/v1/achievements", [this](int64_t id, const httplib::Request&, const json& b) {
            std::string aid;
            double progress = 0;
            // isfinite is needed beside the range test: every comparison with NaN is false, so NaN
            // would pass both bounds.
            if (!wire::Get(b, "id", &aid) || !wire::Get(b, "progress", &progress) || !std::isfinite(progress) ||
                progress < 0 || progress > 100)
                return Error(400, "an id and a progress from 0 to 100 are needed");
            const es::CatalogEntry* e = es::FindEntry(catalog.achievements, aid);
            if (!e) return Error(404, "unknown achievement");
            es::AchievementInfo a{e->id, e->name, false, 0};
            bool first = false;
            // Progress below 100 is checked but not stored. A value of 60 answers with unlocked
            // false and first_unlock false, and the store is not called.
            if (progress >= 100) {
                a.unlockedAt = store.UnlockAchievement(id, aid, Now(), &first);
                a.unlocked = true;
            }
            return Reply{200, json{{"achievement", wire::ToJson(a)}, {"first_unlock", first}}};
        });

        // Registered with Route and not RouteAuthed: the list of boards comes from the catalog
        // alone and needs no sign-in.
        Route("GET", "/v1/leaderboards", [this](const httplib::Request&, const json&) {
            json list = json::array();
            for (const auto& e : catalog.leaderboards) list.push_back(json{{"id", e.id}, {"name", e.name}});
            return Reply{200, json{{"leaderboards", list}}};
        });
        RouteAuthed("POST", "/v1/scores", [this](int64_t id, const httplib::Request&, const json& b) {
            std::string board;
            int64_t score = 0;
            // Both ends of the range are accepted: 0 is a score, and so is kMaxScore itself.
            if (!wire::Get(b, "board", &board) || !wire::Get(b, "score", &score) || score < 0 || score > kMaxScore)
                return Error(400, "a board and a score from 0 are needed");
            if (!es::FindEntry(catalog.leaderboards, board)) return Error(404, "unknown leaderboard");
            return Reply{200, json{{"best", store.SubmitScore(id, board, score, Now())}}};
        });
        RouteAuthed("GET", "/v1/scores", [this](int64_t id, const httplib::Request& req, const json&) {
            std::string board = req.get_param_value("board");
            const es::CatalogEntry* e = es::FindEntry(catalog.leaderboards, board);
            if (!e) return Error(404, "unknown leaderboard");
            int count = 10;
            std::string c = req.get_param_value("count");
            if (!c.empty()) {
                // Checked before stoi, which throws on text without digits and on numbers too
                // large for an int; Route would answer such an exception with 503. "abc", "-5" and
                // "1000" stop here, while "250" passes and is refused by the range test below.
                if (c.size() > 3 || c.find_first_not_of("0123456789") != std::string::npos)
                    return Error(400, "count is a number from 1 to 100");
                count = std::stoi(c);
                if (count < 1 || count > kMaxScoreRows) return Error(400, "count is a number from 1 to 100");
            }
            std::string p = req.get_param_value("period");
            if (!p.empty() && p != "all" && p != "week") return Error(400, "period is all or week");
            // An empty period has passed the check above and means all time, the same as "all";
            // the reply then names it "all".
            es::BoardPage page = store.ReadBoard(board, p == "week" ? es::BoardPeriod::Week : es::BoardPeriod::AllTime,
                                                 count, id, Now());
            json rows = json::array(), around = json::array();
            for (const auto& t : page.top) rows.push_back(wire::ToJson(t));
            for (const auto& t : page.around) around.push_back(wire::ToJson(t));
            // The player field is always present and is null when the page has no row of the
            // player's own, so a client can tell that from a field left out.
            return Reply{200, json{{"board", {{"id", e->id}, {"name", e->name}}},
                                   {"period", p == "week" ? "week" : "all"},
                                   {"top", rows},
                                   {"player", page.own ? wire::ToJson(*page.own) : json(nullptr)},
                                   {"around", around}}};
        });

        RouteAuthed("GET", "/v1/saves", [this](int64_t id, const httplib::Request&, const json&) {
            json list = json::array();
            for (const auto& m : store.ListSaves(id)) list.push_back(wire::ToJson(m));
            return Reply{200, json{{"saves", list}}};
        });
        RouteAuthed("POST", "/v1/saves/open", [this](int64_t id, const httplib::Request&, const json& b) {
            std::string name;
            if (!wire::Get(b, "name", &name) || !es::ValidIdentifier(name))
                return Error(400, "a saved-game name is 1 to 64 of A-Z a-z 0-9 _ - .");
            return Reply{200, json{{"save", wire::ToJson(store.OpenSave(id, name, Now()))}}};
        });
        RouteAuthed("GET", "/v1/saves/data", [this](int64_t id, const httplib::Request& req, const json&) {
            std::string name = req.get_param_value("name");
            if (!es::ValidIdentifier(name)) return Error(400, "a saved-game name is 1 to 64 of A-Z a-z 0-9 _ - .");
            auto s = store.ReadSave(id, name);
            if (!s) return Error(404, "no such saved game");
            return Reply{200, json{{"save", wire::ToJson(s->meta)}, {"data", wire::Base64(s->data)}}};
        });
        // The body needs more checks than the other routes', so the work is in Commit.
        RouteAuthed("POST", "/v1/saves/commit",
                    [this](int64_t id, const httplib::Request&, const json& b) { return Commit(id, b); });
        RouteAuthed("DELETE", "/v1/saves", [this](int64_t id, const httplib::Request& req, const json&) {
            std::string name = req.get_param_value("name");
            if (!es::ValidIdentifier(name)) return Error(400, "a saved-game name is 1 to 64 of A-Z a-z 0-9 _ - .");
            return Reply{200, json{{"deleted", store.DeleteSave(id, name)}}};
        });
    }

    // Checks every field before the store is called, so a refused commit changes nothing. name,
    // version and data are required; description, played_time and cover are optional.
    Reply Commit(int64_t account, const json& b) {
        std::string name, data64;
        int64_t version = 0;
        if (!wire::Get(b, "name", &name) || !es::ValidIdentifier(name))
            return Error(400, "a saved-game name is 1 to 64 of A-Z a-z 0-9 _ - .");
        if (!wire::Get(b, "version", &version) || version < 0) return Error(400, "the opened version is needed");
        if (!wire::Get(b, "data", &data64)) return Error(400, "data is needed");
        auto data = wire::FromBase64(data64, es::kMaxSaveData);
        if (!data) return Error(400, "data is base64 of at most 64 KiB");
        // A field the request leaves out stays unset here, which the store can tell from one sent
        // empty: a description of "" is set, an absent one is not.
        es::SavedGameMetadataUpdate update;
        if (b.contains("description")) {
            std::string d;
            if (!wire::Get(b, "description", &d) || !ValidText(d, es::kMaxDescription))
                return Error(400, "a description is at most 256 characters");
            update.description = d;
        }
        if (b.contains("played_time")) {
            double t = 0;
            // Written as the negation of the accepted range so that NaN, for which both
            // comparisons are false, is refused too.
            if (!wire::Get(b, "played_time", &t) || !(t >= 0 && t <= es::kMaxPlayedSeconds))
                return Error(400, "a played time is seconds from 0");
            update.playedTime = t;
        }
        if (b.contains("cover")) {
            std::string c64;
            if (!wire::Get(b, "cover", &c64)) return Error(400, "a cover is base64");
            auto cover = wire::FromBase64(c64, es::kMaxCover);
            if (!cover) return Error(400, "a cover is base64 of at most 256 KiB");
            update.coverImagePng = std::move(*cover);
        }
        es::CommitOutcome out = store.CommitSave(account, name, version, update, *data, Now());
        // The commit was not taken. The 409 carries the metadata of the save that stayed, so the
        // client learns which version now stands without another request.
        if (!out.kept)
            return Reply{409,
                         json{{"error", "a copy played longer was kept"}, {"save", wire::ToJson(out.stored.meta)}}};
        return Reply{200, json{{"save", wire::ToJson(out.stored.meta)}}};
    }
};

// Sets everything up but opens no socket; that is left to Bind. Building Impl already starts the
// hashing threads, which sleep until a job arrives, so libsodium can still be initialised after
// them. If that fails, the exception destroys impl_, and the hashing threads are joined with it.
ServicesServer::ServicesServer(es::ServiceStore& store, es::Catalog catalog, ServerOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(catalog), std::move(options))) {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    KeepPasswordMemory();
    store.SetSaveLimits(impl_->options.saveLimits);
    auto& http = impl_->http;
    // Keeps 1 <= ready <= most whatever the options say: threads 8 with maxThreads 4 gives 8 and
    // 8, and threads 0 gives ready 1.
    int ready = std::max(1, impl_->options.threads), most = std::max(ready, impl_->options.maxThreads);
    // The library calls this when it starts listening and deletes the queue itself afterwards,
    // hence the bare new.
    http.new_task_queue = [ready, most] { return new ThreadPerConnection(ready, most); };
    http.set_payload_max_length(es::kMaxRequestBody);
    // A client that stalls mid-request holds a thread; five seconds frees it.
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    // An idle connection is let go after a second, so a stop never waits long on one.
    http.set_keep_alive_timeout(1);
    // The library closes a kept-alive connection after five requests by default, and
    // every player would pay a new connection's round trips every fifth request.
    http.set_keep_alive_max_count(100000);
    // Answers are small writes: without this, each one on a kept-alive connection
    // waits for the client's delayed acknowledgement of the one before (40 ms). Set on
    // the listening socket, Linux gives it to every connection accepted.
    http.set_tcp_nodelay(true);
    // The library listens with a backlog of 5: a burst of players connecting at once
    // overflows it and the connections are reset. Keep the socket so Bind can listen
    // again with the system's largest backlog.
    http.set_socket_options([this](int sock) {
        // Setting a callback replaces the library's default socket options, so address reuse must
        // be asked for here. Without it, a restarted server could fail to bind while connections
        // of the previous run are still in TIME_WAIT.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        impl_->socket = sock;
    });
    // Catches what gets past Route's own handling and gives it the same JSON error shape as the
    // other refusals.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 400;
        res.set_content(R"({"error":"malformed request"})", "application/json");
    });
    if (impl_->options.logRequests) {
        // Method, path and status only: headers carry tokens and bodies passwords.
        http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            Log::Info(req.method + " " + req.path + " " + std::to_string(res.status));
        });
    }
    // Routes are registered before serving begins, because the library reads its handler lists
    // from the request threads without a lock.
    impl_->Routes();
    if (!impl_->options.webDir.empty()) ServeWebPage(http, impl_->options.webDir);
}

// Stop joins the serving thread; destroying a std::thread that is still joinable would end the
// process.
ServicesServer::~ServicesServer() { Stop(); }

// Must succeed before Serve or Start. With port 0 the system picks a free port, and port() tells
// which.
bool ServicesServer::Bind() {
    auto& o = impl_->options;
    if (o.port == 0) {
        impl_->boundPort = impl_->http.bind_to_any_port(o.host.c_str());
        if (impl_->boundPort <= 0) return false;
    } else {
        if (!impl_->http.bind_to_port(o.host.c_str(), o.port)) return false;
        impl_->boundPort = o.port;
    }
    // Calling listen again on a socket that already listens only changes its backlog. The bind
    // above has run the callback that stored the socket.
    if (impl_->socket >= 0) ::listen(impl_->socket, SOMAXCONN);
    return true;
}

int ServicesServer::port() const { return impl_->boundPort; }

// Blocks until Stop. Sessions that expired while the server was down are cleared once here; one
// that expires later is removed when its token is next used, or at the next start.
void ServicesServer::Serve() {
    impl_->store.DeleteExpiredSessions(impl_->Now());
    impl_->http.listen_after_bind();
}

// Needs a successful Bind, since Serve accepts on the socket made there. Returns once the accept
// loop runs.
void ServicesServer::Start() {
    impl_->thread = std::thread([this] { Serve(); });
    // The socket already takes connections (bound and listening); wait only for the
    // accept loop, so that a Stop right after Start finds it running.
    while (!impl_->http.is_running()) std::this_thread::yield();
}

// May be called again, as the destructor does: after the first join the thread is no longer
// joinable. The same test covers a caller who ran Serve directly and has no thread here to wait
// for.
void ServicesServer::Stop() {
    impl_->http.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace velmora::services
