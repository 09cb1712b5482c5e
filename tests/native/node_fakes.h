#pragma once
// Test doubles for the node tests: a what-is-my-IP service on 127.0.0.1 that answers when the
// test lets it, and small helpers around fake programs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ovrel::testing {

// Answers every GET with `status` and `body`. With hold() it keeps each request waiting until
// release(), so a test decides when a "slow" answer arrives instead of timing it.
class IpService {
public:
    explicit IpService(std::string body = "203.0.113.7\n", int status = 200) : body_(std::move(body)), status_(status) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
        thread_ = std::thread([this] { serve(); });
    }
    ~IpService() {
        stop_ = true;
        release();
        thread_.join();
        for (auto& t : handlers_) t.join();
        ::close(fd_);
    }

    void hold() { held_ = true; }
    void release() {
        std::lock_guard lock(m_);
        held_ = false;
        cv_.notify_all();
    }
    // Accepts connections but never answers (until the service ends).
    void silent() { silent_ = true; }
    int requests() const { return requests_; }

    std::string url;

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            handlers_.emplace_back([this, c] { answer(c); });
        }
    }
    void answer(int c) {
        std::string req;
        char buf[1024];
        while (req.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
        }
        ++requests_;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return !held_ || stop_; });
        }
        while (silent_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ostringstream out;
        out << "HTTP/1.1 " << status_ << " X\r\nContent-Type: text/plain\r\nContent-Length: " << body_.size()
            << "\r\nConnection: close\r\n\r\n"
            << body_;
        auto s = out.str();
        ::send(c, s.data(), s.size(), MSG_NOSIGNAL);
        ::close(c);
    }

    std::string body_;
    int status_;
    int fd_ = -1;
    std::atomic<bool> stop_{false}, silent_{false};
    std::atomic<int> requests_{0};
    bool held_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    std::vector<std::thread> handlers_;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Waits (bounded) until `pred` holds; fake programs react within milliseconds.
template <class Pred>
bool eventually(Pred pred, int tries = 1000) {
    for (int i = 0; i < tries; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// A process that no longer exists at all (neither running nor a zombie).
inline bool gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

// A process that has ended but whose exit status nobody collected yet.
inline bool zombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    auto close = all.rfind(") ");
    return close != std::string::npos && all.size() > close + 2 && all[close + 2] == 'Z';
}

}  // namespace ovrel::testing
