// engine/services in a browser: the part of cpp-httplib's client that the network
// service uses (NetworkGamesService.cpp), over the browser's fetch, so that the client
// is the desktop's, unchanged. One request at a time, synchronous, which the browser
// allows only off the page's main thread: the service's requests run on its worker.
// Timeouts: the connection's and the answer's together bound the whole request.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>

namespace httplib {

enum class Error { Success = 0, Unknown, Connection, Read, Canceled };
std::string to_string(Error error);

using Headers = std::multimap<std::string, std::string>;
using ContentReceiverWithProgress =
    std::function<bool(const char* data, size_t length, uint64_t offset, uint64_t totalLength)>;

struct Request {
    std::string method;
    std::string path;
    Headers headers;
    std::string body;
    ContentReceiverWithProgress content_receiver;
};

struct Response {
    int status = -1;
};

class Client {
public:
    // scheme://host[:port], as the service was given it.
    explicit Client(const std::string& url) : url_(url) {}
    void set_connection_timeout(time_t seconds, time_t microseconds = 0) { connectMs_ = Ms(seconds, microseconds); }
    void set_read_timeout(time_t seconds, time_t microseconds = 0) { readMs_ = Ms(seconds, microseconds); }
    void set_write_timeout(time_t, time_t = 0) {}
    void set_keep_alive(bool) {}   // the browser keeps its connections as it sees fit
    void set_tcp_nodelay(bool) {}  // and sets its sockets as it sees fit
    // False with `error` set when no answer came (no server, a timeout, a refused
    // request); an answer of any status is true, its body handed to the receiver.
    bool send(Request& request, Response& response, Error& error);
    // From another thread: the request under way fails as canceled. The browser's own
    // request goes on to its time-out, which the connection's and answer's bound.
    void stop() { stopped_ = true; }

private:
    static long Ms(time_t s, time_t us) { return static_cast<long>(s * 1000 + us / 1000); }
    std::string url_;
    long connectMs_ = 2000;
    long readMs_ = 10000;
    std::atomic<bool> stopped_{false};
};

}  // namespace httplib
