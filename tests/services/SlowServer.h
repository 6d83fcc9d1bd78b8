// A server on a free loopback port that answers the game's client slowly on purpose: a
// kept session is confirmed at once, but every other request is answered one byte a
// second (or at once, when told to be prompt). It records the requests it was sent, so
// a test can see what reached it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servicestest {

class SlowServer {
public:
    SlowServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;  // a free port
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(listener_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SlowServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        for (std::thread& t : clients_) t.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void SetPrompt(bool prompt) { prompt_ = prompt; }
    // The first line of every request received ("POST /v1/achievements HTTP/1.1") and its body.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Bytes of slow answers that went out: a trickle cut short sends few.
    int SlowBytesSent() const { return slowBytes_; }

private:
    void Serve() {
        while (!stopping_) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            clients_.emplace_back([this, fd] { Answer(fd); });
        }
    }
    void Answer(int fd) {
        std::string in;
        char buf[4096];
        while (!stopping_) {
            // One request: its head, then as many body bytes as it says.
            size_t head;
            while ((head = in.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return Close(fd);
                in.append(buf, static_cast<size_t>(n));
            }
            size_t length = 0;
            if (size_t at = in.find("Content-Length: "); at != std::string::npos && at < head)
                length = std::stoul(in.substr(at + 16));
            while (in.size() < head + 4 + length) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return Close(fd);
                in.append(buf, static_cast<size_t>(n));
            }
            const std::string line = in.substr(0, in.find("\r\n"));
            const std::string body = in.substr(head + 4, length);
            in.erase(0, head + 4 + length);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(line + " " + body);
            }
            const bool session = line.rfind("GET /v1/session ", 0) == 0;
            const std::string json =
                session ? R"({"name":"tester"})"
                : line.find("/v1/scores") != std::string::npos
                    ? R"({"best":1})"
                    : R"({"achievement":{"id":"achievement_odetojoy_easy","name":"Ode to Joy, Easy","unlocked":true,"unlocked_at":1},"first_unlock":true})";
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
                "\r\n\r\n" + json;
            if (session || prompt_) {
                if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return Close(fd);
                continue;
            }
            for (char c : answer) {  // a byte a second: every read of the client waits less than its time-out
                if (stopping_ || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return Close(fd);
                ++slowBytes_;
                for (int i = 0; i < 10 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        Close(fd);
    }
    static void Close(int fd) { ::close(fd); }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> prompt_{false};
    std::atomic<int> slowBytes_{0};
    std::thread thread_;
    std::vector<std::thread> clients_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace servicestest
