/*
 * Talks to a games server over HTTP with JSON bodies, keeping the session in a file between runs.
 * Initialize builds the client and its watchdog and loads any kept session; SignIn then confirms
 * that session or gets a new one. Service methods check some input, pass one request through Call,
 * and read the object it returns. Call is the one place where transport errors and HTTP statuses
 * become faults. Requests block, so a second thread in Watchdog ends those that run too long or
 * are cancelled, and the factory at the end wraps the backend in AsyncGamesService.
 */
#include "engine/services/NetworkGamesService.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/SafeFile.h"
#include "engine/services/AsyncGamesService.h"
#include "engine/services/Rules.h"
#include "engine/services/Wire.h"

namespace engine::services {
namespace {

using nlohmann::json;

// What is kept of a sign-in: the bearer token sent with authorised requests, and the player's
// name.
struct Session {
    std::string token;
    std::string name;
};

// The session file: {"server": url, "token": ..., "name": ...}, mode 0600.
std::optional<Session> LoadSession(const std::filesystem::path& file, const std::string& url) {
    struct stat st {};
    // No file means no session, the normal case on a first start.
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    // If group or others have any access, the file is narrowed to owner read and write before the
    // token is read.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, damaged text gives a discarded value instead of a throw.
    json j = json::parse(text.str(), nullptr, false);
    Session s;
    std::string server;
    if (!wire::Get(j, "server", &server) || !wire::Get(j, "token", &s.token) || !wire::Get(j, "name", &s.name))
        return std::nullopt;
    if (server != url) return std::nullopt;  // a session of another server is no use here
    return s;
}

bool SaveSession(const std::filesystem::path& file, const std::string& url, const Session& s) {
    std::error_code ec;
    // The error code is not looked at: the result of this function is that of the write alone.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::string text = json{{"server", url}, {"token", s.token}, {"name", s.name}}.dump();
    // Owner-only from the start, so the token is never readable by others even for a
    // moment; written whole, flushed, then renamed over the old file.
    return engine::WriteFileSafely(file, text, nullptr, engine::FileAccess::OwnerOnly);
}

template <class T>
Outcome<T> Fail(Fault f, std::string message) {
    return Outcome<T>{f, T{}, std::move(message)};
}

// Ends a request that outlives its deadline, or one abandoned for quitting, by shutting
// its connection (httplib's stop, made for another thread). One thread a backend, asleep
// but while a request is in flight.
class Watchdog {
public:
    // The thread starts in the constructor and goes to sleep at once, since nothing is in flight
    // yet.
    explicit Watchdog(std::function<void()> stop) : stop_(std::move(stop)), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that Watch cannot miss it between testing the flag and going
            // to sleep. The join then waits for a stop_ call still running.
            ending_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Around one request; Disarm says whether the watchdog had to stop it.
    void Arm(std::chrono::milliseconds deadline) {
        {
            std::lock_guard lock(mutex_);
            inFlight_ = true;
            // Clears the verdict of the request before, so that Disarm speaks only of this one.
            // cancelled_ is left alone: after Cancel, a newly armed request is stopped straight
            // away.
            fired_ = false;
            // Measured on the steady clock, so a change of the system time neither shortens nor
            // stretches the deadline.
            deadline_ = std::chrono::steady_clock::now() + deadline;
        }
        wake_.notify_all();
    }
    // No wake-up is needed here. The thread may sleep on until the old deadline, then finds
    // nothing in flight and goes back to waiting; an Arm in between wakes it to take up the new
    // deadline.
    bool Disarm() {
        std::lock_guard lock(mutex_);
        inFlight_ = false;
        return fired_;
    }
    // Lasts for the life of the watchdog, as nothing sets cancelled_ back to false. With no
    // request in flight it only leaves the mark for the next Arm.
    void Cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
    }
    bool Cancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    // Runs on the watchdog's own thread. Each wake-up goes back to the top and tests the flags
    // again, so a spurious one does no harm.
    void Watch() {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            if (!inFlight_) {
                wake_.wait(lock);
                continue;
            }
            if (cancelled_ || std::chrono::steady_clock::now() >= deadline_) {
                // Recorded before the stop, so that when the stopped request returns, Disarm
                // already reports true.
                fired_ = true;
                // stop_ runs without the mutex, so that Arm, Disarm and Cancel on other threads do
                // not wait for it.
                lock.unlock();
                stop_();
                lock.lock();
                // Again until the request has returned: a connection still being made
                // has no socket for stop() to shut yet.
                wake_.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            wake_.wait_until(lock, deadline_);
        }
    }

    std::function<void()> stop_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool inFlight_ = false, fired_ = false, cancelled_ = false, ending_ = false;
    std::chrono::steady_clock::time_point deadline_;
    // Declared last on purpose: members are built in this order, and Watch uses the ones above as
    // soon as the thread starts.
    std::thread thread_;
};

class NetworkBackend final : public ServiceBackend {
public:
    explicit NetworkBackend(NetworkOptions o) : options_(std::move(o)) {}
    // Joins the watchdog's thread while the client it may call stop on still exists.
    ~NetworkBackend() override { watchdog_.reset(); }

    // The catalog is not used, because achievements and leaderboards come from the server. No
    // request is sent here, so success says only that the address is well formed, not that a
    // server answers.
    Outcome<bool> Initialize(const Catalog&) override {
        std::string reason;
        if (!ValidServiceUrl(options_.url, &reason)) return Fail<bool>(Fault::BadInput, reason);
        client_ = std::make_unique<httplib::Client>(options_.url);
        // httplib takes seconds and microseconds: 2500 ms becomes 2 and 500000.
        client_->set_connection_timeout(options_.connectTimeoutMs / 1000, (options_.connectTimeoutMs % 1000) * 1000);
        client_->set_read_timeout(options_.readTimeoutMs / 1000, (options_.readTimeoutMs % 1000) * 1000);
        // Writes share the read timeout; there is no separate option for them.
        client_->set_write_timeout(options_.readTimeoutMs / 1000, (options_.readTimeoutMs % 1000) * 1000);
        client_->set_keep_alive(true);
        // Requests are small writes: without this, each one on the kept-alive
        // connection waits for the server's delayed acknowledgement of the one before.
        client_->set_tcp_nodelay(true);
        // Captures the plain pointer, so the client must outlive the watchdog.
        watchdog_ = std::make_unique<Watchdog>([client = client_.get()] { client->stop(); });
        // A Cancel that came before the watchdog existed could set only the flag, so it is passed
        // on here.
        if (cancelled_) watchdog_->Cancel();
        session_ = LoadSession(options_.sessionFile, options_.url);
        return Outcome<bool>{Fault::None, true, ""};
    }

    bool NeedsCredentials() const override { return true; }

    // Without credentials, the kept session is confirmed with the server. With them, a new account
    // is made or an existing one signed in, and the session that comes back replaces the old one
    // in memory and on disk.
    Outcome<Player> SignIn(const std::optional<Credentials>& c) override {
        if (!c) {
            if (!session_) return Fail<Player>(Fault::Auth, "no session kept; sign in with a name and password");
            auto r = Call("GET", "/v1/session", nullptr, true);
            if (!r.ok()) return Fail<Player>(r.fault, r.message);
            std::string name;
            if (!wire::Get(r.value, "name", &name)) return Malformed<Player>();
            // session_ is still set here: Call drops it only on a 401, and that has returned above
            // as a fault. The new name goes into memory, not into the file.
            session_->name = name;
            return Outcome<Player>{Fault::None, Player{name}, ""};
        }
        // A new account's name passes the whole rule; a sign-in's may be one stored
        // before the rule, which the server still knows.
        std::string name = c->name;
        if (c->createAccount) {
            NameProblem problem = CheckPlayerName(c->name, &name);
            if (problem != NameProblem::None) return Fail<Player>(Fault::BadInput, NameRefusal(problem));
        } else if (!PlausibleSignInName(c->name)) {
            return Fail<Player>(Fault::BadInput, NameRefusal(NameProblem::Length));
        }
        if (!ValidPassword(c->password)) return Fail<Player>(Fault::BadInput, "a password is 8 to 128 characters");
        json body{{"name", name}, {"password", c->password}};
        auto r = Call("POST", c->createAccount ? "/v1/accounts" : "/v1/sessions", &body, false);
        if (!r.ok()) return Fail<Player>(r.fault, r.message);
        Session s;
        // All checks come before session_ is assigned, so a bad answer leaves the earlier session
        // as it was.
        if (!wire::Get(r.value, "token", &s.token) || !wire::Get(r.value, "name", &s.name) || s.token.empty() ||
            s.token.size() > 256)
            return Malformed<Player>();
        session_ = s;
        // Not fatal: the session in memory works for the rest of this run.
        if (!SaveSession(options_.sessionFile, options_.url, s))
            Log::Warning("Games service: the session could not be kept in " + options_.sessionFile.string() +
                         "; the next start asks to sign in again");
        return Outcome<Player>{Fault::None, Player{s.name}, ""};
    }

    void SignOut() override {
        // The result is ignored, so signing out works offline too. Whatever the server answers,
        // the token is dropped from memory and its file removed.
        if (session_) Call("DELETE", "/v1/session", nullptr, true);
        Forget();
    }

    void Cancel() override {
        // The flag makes Call refuse new requests, and the watchdog ends the one in flight.
        // Neither is ever reset, so the backend is finished after this.
        cancelled_ = true;
        if (Watchdog* w = watchdog_.get()) w->Cancel();
    }

    Outcome<Player> Rename(const std::string& wanted) override {
        std::string name;
        NameProblem problem = CheckPlayerName(wanted, &name);
        if (problem != NameProblem::None) return Fail<Player>(Fault::BadInput, NameRefusal(problem));
        json body{{"name", name}};
        auto r = Call("PUT", "/v1/player", &body, true);
        if (!r.ok()) return Fail<Player>(r.fault, r.message);
        // The name as the server keeps it.
        if (std::string kept; wire::Get(r.value, "name", &kept) && !kept.empty()) name = kept;
        if (session_) {
            session_->name = name;
            SaveSession(options_.sessionFile, options_.url, *session_);
        }
        return Outcome<Player>{Fault::None, Player{name}, ""};
    }

    Outcome<ProgressResult> ReportProgress(const std::string& id, double progress) override {
        json body{{"id", id}, {"progress", progress}};
        auto r = Call("POST", "/v1/achievements", &body, true);
        if (!r.ok()) return Fail<ProgressResult>(r.fault, r.message);
        ProgressResult p;
        // Call returns only JSON objects on success, so contains can be asked directly. It has to
        // come before the index, which would add a null member for a missing key.
        if (!r.value.contains("achievement") || !wire::Read(r.value["achievement"], &p.achievement) ||
            !wire::Get(r.value, "first_unlock", &p.firstUnlock))
            return Malformed<ProgressResult>();
        return Outcome<ProgressResult>{Fault::None, p, ""};
    }

    Outcome<int64_t> ReportScore(const std::string& board, int64_t score) override {
        json body{{"board", board}, {"score", score}};
        auto r = Call("POST", "/v1/scores", &body, true);
        if (!r.ok()) return Fail<int64_t>(r.fault, r.message);
        int64_t best = 0;
        if (!wire::Get(r.value, "best", &best)) return Malformed<int64_t>();
        return Outcome<int64_t>{Fault::None, best, ""};
    }

    Outcome<std::vector<AchievementInfo>> Achievements() override {
        auto r = Call("GET", "/v1/achievements", nullptr, true);
        if (!r.ok()) return Fail<std::vector<AchievementInfo>>(r.fault, r.message);
        return ReadList<AchievementInfo>(r.value, "achievements");
    }

    Outcome<std::vector<LeaderboardInfo>> Leaderboards() override {
        // Sent without a token, so the boards can be listed before anyone has signed in.
        auto r = Call("GET", "/v1/leaderboards", nullptr, false);
        if (!r.ok()) return Fail<std::vector<LeaderboardInfo>>(r.fault, r.message);
        return ReadList<LeaderboardInfo>(r.value, "leaderboards");
    }

    Outcome<LeaderboardScores> Scores(const std::string& board, int count) override {
        // The id goes into the query string unescaped, so it must pass the identifier rule first.
        if (!ValidIdentifier(board)) return Fail<LeaderboardScores>(Fault::BadInput, "bad leaderboard id");
        auto r = Call("GET", "/v1/scores?board=" + board + "&count=" + std::to_string(std::clamp(count, 1, 100)),
                      nullptr, true);
        if (!r.ok()) return Fail<LeaderboardScores>(r.fault, r.message);
        LeaderboardScores s;
        auto top = ReadList<LeaderboardEntry>(r.value, "top");
        if (!top.ok() || !r.value.contains("board") || !wire::Read(r.value["board"], &s.board) ||
            !r.value.contains("player"))
            return Malformed<LeaderboardScores>();
        s.top = std::move(top.value);
        // The key must be there, but null is a proper value for it: the player has no entry of
        // their own, and s.player stays empty.
        if (!r.value["player"].is_null()) {
            LeaderboardEntry own;
            if (!wire::Read(r.value["player"], &own)) return Malformed<LeaderboardScores>();
            s.player = own;
        }
        return Outcome<LeaderboardScores>{Fault::None, s, ""};
    }

    Outcome<std::vector<SavedGameMetadata>> ListSaves() override {
        auto r = Call("GET", "/v1/saves", nullptr, true);
        if (!r.ok()) return Fail<std::vector<SavedGameMetadata>>(r.fault, r.message);
        return ReadList<SavedGameMetadata>(r.value, "saves");
    }

    Outcome<SavedGameMetadata> OpenSave(const std::string& name) override {
        if (!ValidIdentifier(name)) return Fail<SavedGameMetadata>(Fault::BadInput, "bad saved-game name");
        json body{{"name", name}};
        auto r = Call("POST", "/v1/saves/open", &body, true);
        if (!r.ok()) return Fail<SavedGameMetadata>(r.fault, r.message);
        SavedGameMetadata m;
        if (!r.value.contains("save") || !wire::Read(r.value["save"], &m)) return Malformed<SavedGameMetadata>();
        // Set here whatever the answer says about it.
        m.isOpen = true;
        return Outcome<SavedGameMetadata>{Fault::None, m, ""};
    }

    Outcome<std::vector<uint8_t>> ReadSave(const SavedGameMetadata& game) override {
        if (!ValidIdentifier(game.filename)) return Fail<std::vector<uint8_t>>(Fault::BadInput, "bad saved-game name");
        auto r = Call("GET", "/v1/saves/data?name=" + game.filename, nullptr, true);
        if (!r.ok()) return Fail<std::vector<uint8_t>>(r.fault, r.message);
        std::string data64;
        if (!wire::Get(r.value, "data", &data64)) return Malformed<std::vector<uint8_t>>();
        // The limit is passed to the decoder; text it will not decode counts as a malformed
        // answer.
        auto data = wire::FromBase64(data64, kMaxSaveData);
        if (!data) return Malformed<std::vector<uint8_t>>();
        return Outcome<std::vector<uint8_t>>{Fault::None, std::move(*data), ""};
    }

    Outcome<SavedGameMetadata> CommitSave(const SavedGameMetadata& game, const SavedGameMetadataUpdate& u,
                                          const std::vector<uint8_t>& data) override {
        if (data.size() > kMaxSaveData || (u.coverImagePng && u.coverImagePng->size() > kMaxCover))
            return Fail<SavedGameMetadata>(Fault::BadInput, "saved game too large");
        // JSON has no type for raw bytes, so the data, and the cover below, travel as base64 text.
        json body{{"name", game.filename}, {"version", game.version}, {"data", wire::Base64(data)}};
        // Fields without a value are left out of the body altogether, which keeps "not given"
        // apart from an empty description or a played time of 0.
        if (u.description) body["description"] = *u.description;
        if (u.playedTime) body["played_time"] = *u.playedTime;
        if (u.coverImagePng) body["cover"] = wire::Base64(*u.coverImagePng);
        auto r = Call("POST", "/v1/saves/commit", &body, true);
        // A Conflict goes on because Call gives it a body that holds the server's copy. Other
        // faults carry nothing to read.
        if (!r.ok() && r.fault != Fault::Conflict) return Fail<SavedGameMetadata>(r.fault, r.message);
        SavedGameMetadata m;
        if (!r.value.contains("save") || !wire::Read(r.value["save"], &m)) return Malformed<SavedGameMetadata>();
        m.isOpen = true;
        // Fault and message are handed on as they came. After a 409 the caller gets Conflict
        // together with the metadata of the copy the server kept.
        return Outcome<SavedGameMetadata>{r.fault, m, r.message};
    }

    Outcome<bool> DeleteSave(const SavedGameMetadata& game) override {
        if (!ValidIdentifier(game.filename)) return Fail<bool>(Fault::BadInput, "bad saved-game name");
        auto r = Call("DELETE", "/v1/saves?name=" + game.filename, nullptr, true);
        if (!r.ok()) return Fail<bool>(r.fault, r.message);
        // An answer of false is not a fault: the request went through, and the value tells the
        // caller that nothing was deleted.
        bool deleted = false;
        if (!wire::Get(r.value, "deleted", &deleted)) return Malformed<bool>();
        return Outcome<bool>{Fault::None, deleted, ""};
    }

private:
    template <class T>
    static Outcome<T> Malformed() {
        return Fail<T>(Fault::Internal, "the server's answer is malformed");
    }

    template <class T>
    static Outcome<std::vector<T>> ReadList(const json& j, const char* key) {
        // j is const here, and indexing a const object by a missing key is undefined, so contains
        // must be tested first.
        if (!j.is_object() || !j.contains(key) || !j[key].is_array()) return Malformed<std::vector<T>>();
        std::vector<T> out;
        for (const json& e : j[key]) {
            T item{};
            // One unreadable element fails the whole list; a shortened list is never passed off as
            // complete.
            if (!wire::Read(e, &item)) return Malformed<std::vector<T>>();
            out.push_back(std::move(item));
        }
        return Outcome<std::vector<T>>{Fault::None, std::move(out), ""};
    }

    void Forget() {
        session_.reset();
        std::error_code ec;
        // The error code keeps this from throwing, and a file that is already gone is fine.
        std::filesystem::remove(options_.sessionFile, ec);
    }

    // One request. The answer is a JSON object, or a fault that says what went wrong.
    Outcome<json> Call(const std::string& method, const std::string& path, const json* body, bool authed) {
        // Initialize makes the client and the watchdog together, so this test also covers the use
        // of watchdog_ below.
        if (!client_) return Fail<json>(Fault::Internal, "the service was not started");
        if (cancelled_) return Fail<json>(Fault::Timeout, "abandoned: the game is quitting");
        // Must come before the header is built, which reads the token through session_.
        if (authed && !session_) return Fail<json>(Fault::Auth, "not signed in");
        httplib::Request req;
        req.method = method;
        req.path = path;
        if (authed) req.headers.emplace("Authorization", "Bearer " + session_->token);
        if (body) {
            req.body = body->dump();
            req.headers.emplace("Content-Type", "application/json");
        }
        std::string received;
        bool tooLarge = false;
        req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
            // The body is gathered here piece by piece so that its size can be capped. With a
            // limit of 1000 and 900 received, a piece of 200 is refused and one of 100 still fits.
            // Returning false makes send fail, and tooLarge remembers why.
            if (received.size() + n > options_.maxResponseBytes) {
                tooLarge = true;
                return false;
            }
            received.append(data, n);
            return true;
        };
        httplib::Response res;
        httplib::Error err = httplib::Error::Success;
        // The deadline covers the whole request. The client's read timeout does not, as it starts
        // afresh with each read and a slow trickle of bytes could go on without end.
        watchdog_->Arm(std::chrono::milliseconds(options_.requestDeadlineMs));
        const bool answered = client_->send(req, res, err);
        const bool stopped = watchdog_->Disarm();
        // A request the watchdog fired on counts as failed even if send reports success. Such a
        // Timeout does not tell whether the server carried the request out.
        if (!answered || stopped) {
            // The most exact reason comes first. Cancelling also makes the watchdog fire, so
            // cancelled_ has to be tested before stopped, or quitting would be reported as a
            // missed deadline.
            if (tooLarge) return Fail<json>(Fault::Internal, "the server's answer is too large");
            if (cancelled_) return Fail<json>(Fault::Timeout, "abandoned: the game is quitting");
            if (stopped)
                return Fail<json>(Fault::Timeout, "no whole answer from " + options_.url + " within " +
                                                      std::to_string(options_.requestDeadlineMs / 1000) + " s");
            return Fail<json>(Fault::Timeout, "no answer from " + options_.url + " (" + httplib::to_string(err) + ")");
        }
        json j = json::parse(received, nullptr, false);
        std::string serverSays;
        if (!j.is_discarded()) wire::Get(j, "error", &serverSays);
        if (serverSays.size() > 200) serverSays.resize(200);
        // The query is cut from the message: a 404 for "/v1/scores?board=x&count=10" reads "GET
        // /v1/scores: 404", plus the server's own words if any. Without a '?', find returns npos
        // and substr keeps the whole path.
        std::string said = method + " " + path.substr(0, path.find('?')) + ": " + std::to_string(res.status) +
                           (serverSays.empty() ? "" : " " + serverSays);
        if (res.status == 401) {
            // The server no longer accepts this token, so it is dropped. A 401 to a sign-in
            // attempt sent no token and leaves the kept session alone.
            if (authed) Forget();
            return Fail<json>(Fault::Auth, said);
        }
        // 429: the server is busy (a burst of sign-ins); like a server error, worth a later try.
        if (res.status >= 500 || res.status == 429) return Fail<json>(Fault::Timeout, said);
        if (res.status == 404) return Fail<json>(Fault::NotFound, said);
        if (res.status == 409) {
            if (j.is_discarded() || !j.is_object()) return Fail<json>(Fault::Internal, said);
            // Not a copy kept over ours but a refusal: a name taken, too many saves.
            if (!j.contains("save")) return Fail<json>(Fault::BadInput, said);
            // The one fault that carries a value; CommitSave reads the kept copy from it.
            return Outcome<json>{Fault::Conflict, std::move(j), said};
        }
        // The client errors not picked out above, such as 400 or 422.
        if (res.status >= 400) return Fail<json>(Fault::BadInput, said);
        // Redirects end here too: a 302 is a fault and is not followed.
        if (res.status < 200 || res.status >= 300) return Fail<json>(Fault::Internal, said);
        // Success needs an object as its body, since the callers look up members without testing
        // the type. A 204 with no body therefore counts as malformed.
        if (j.is_discarded() || !j.is_object()) return Fail<json>(Fault::Internal, "the server's answer is malformed");
        return Outcome<json>{Fault::None, std::move(j), ""};
    }

    NetworkOptions options_;
    std::unique_ptr<httplib::Client> client_;
    std::unique_ptr<Watchdog> watchdog_;  // made after client_, gone before it
    // Atomic because Cancel may set it from another thread while Call is blocked in a request.
    std::atomic<bool> cancelled_{false};
    // Set from the file or by a sign-in. A value means only that there is a token to send; the
    // server may still refuse it.
    std::optional<Session> session_;
};

}  // namespace

// Accepts a scheme and a host with an optional port, and nothing after it. The rest "host:8080"
// passes, while "host/", ":8080" and an empty rest are refused. The scheme must be in lower case.
// The port is not checked to be a number. reason may be null and is written only on refusal.
bool ValidServiceUrl(const std::string& url, std::string* reason) {
    for (const char* scheme : {"http://", "https://"}) {
        std::string s = scheme;
        if (url.compare(0, s.size(), s) == 0) {
            std::string rest = url.substr(s.size());
            if (rest.empty() || rest.front() == '/' || rest.front() == ':') break;
            // Request paths are added by Call, so a path, query or fragment has no place here; '@'
            // keeps out a user name in the address.
            if (rest.find_first_of(" \t\r\n/?#@") != std::string::npos) break;
            return true;
        }
    }
    if (reason) *reason = "a services address is http://HOST[:PORT] or https://HOST[:PORT], not \"" + url + "\"";
    return false;
}

std::unique_ptr<ServiceBackend> MakeNetworkBackend(NetworkOptions options) {
    return std::make_unique<NetworkBackend>(std::move(options));
}

std::unique_ptr<GamesService> MakeNetworkGamesService(NetworkOptions options, CompletionQueue& queue) {
    return std::make_unique<AsyncGamesService>(MakeNetworkBackend(std::move(options)), queue);
}

}  // namespace engine::services
