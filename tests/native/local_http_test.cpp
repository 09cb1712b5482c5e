// The relay against a tiny HTTP server on loopback that records what it was sent and answers as
// each test tells it to (a status and body, nothing at all, or only once the test lets it).
#include "runners/local_http.h"
#include "runners/curl_library.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "command_table.h"
#include "support.h"

using namespace ovrel;
using namespace std::chrono_literals;
using ovrel::testing::Captured;
using ovrel::testing::TempApp;
using ovrel::testing::InlineWorker;
using ovrel::testing::ThreadWorker;

namespace {

// Owns one descriptor and closes it in the destructor. Copying is deleted because two owners would
// close the same number twice, and the second close could hit a descriptor opened in between. A
// value of -1 means nothing is held, so a failed accept can be wrapped like a good one.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Binds 127.0.0.1 on a port the kernel picks; `port` tells which.
int listen_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port, so test programs running side by side don't collide.
    // The number exists only once bind has succeeded, which is why it is read back below.
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The address holds the port in network byte order; the URL needs the host's.
    port = ntohs(a.sin_port);
    return fd;
}

// One thread serves one connection at a time. The mutex guards the last request, the count and the
// two flags; the status, body and mode are set before the thread starts and don't change
// afterwards, so the thread reads them without it.
class TinyServer {
public:
    // Answer replies at once, Silent reads the request and keeps the connection open without a
    // reply, and Held replies once release() has been called.
    enum class Mode { Answer, Silent, Held };

    TinyServer(int status, std::string body, Mode mode = Mode::Answer)
        : status_(status), body_(std::move(body)), mode_(mode), listener_(listen_loopback(port_)) {
        ::pipe2(stop_, O_CLOEXEC);
        // Started in the constructor's body, when every member and the stop pipe exist, because
        // serve() uses them straight away.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread can be blocked in poll or on the condition variable, so it is woken both ways:
    // the pipe byte ends the first, the flag the second. The join has to come before the pipe is
    // closed and the members are destroyed, as the thread uses them until it returns.
    ~TinyServer() {
        {
            // Setting the flag under the mutex keeps the change from slipping in between the
            // thread's check of it and its going to sleep, which would lose the wake-up.
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        ::write(stop_[1], "x", 1);
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    std::string url(const std::string& path = "/x") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The raw request of the last exchange: head and body.
    std::string request() {
        // Returns a copy made under the lock, as the next exchange overwrites the string from the
        // server's thread.
        std::lock_guard lock(m_);
        return request_;
    }
    // The count goes up once a request has been read and before the mode is applied, so a test can
    // tell that a held request has arrived while its answer is still pending.
    int requests() {
        std::lock_guard lock(m_);
        return count_;
    }
    // The flag is not reset: after one release, later requests to a Held server are answered
    // without waiting.
    void release() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
    }

private:
    void serve() {
        while (true) {
            // Waits without a time limit on both the listener and the stop pipe. Any event on the
            // pipe ends the thread, even if a connection is waiting too.
            pollfd fds[2] = {{listener_.fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
            // Closed at the end of each turn of the loop, which is what the "Connection: close"
            // header below announces.
            Fd conn(::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (conn.fd < 0) continue;
            std::string raw = read_request(conn.fd);
            {
                // The lock is confined to this block because the waits below take the same mutex
                // again, and a std::mutex must not be locked twice by one thread.
                std::lock_guard lock(m_);
                request_ = raw;
                ++count_;
            }
            if (mode_ == Mode::Silent) {
                std::unique_lock lock(m_);
                // The connection stays open during this wait, so the client sees neither data nor
                // a close and has only its own time limit to end the call. The thread then
                // returns, so a Silent server handles a single request.
                cv_.wait(lock, [&] { return stopping_; });
                return;
            }
            if (mode_ == Mode::Held) {
                std::unique_lock lock(m_);
                // Stopping counts as well as releasing; otherwise a test that failed before its
                // release() would hang in the destructor's join.
                cv_.wait(lock, [&] { return stopping_ || released_; });
            }
            // The length is in bytes, so "{}" with status 200 gives "HTTP/1.1 200 X" and
            // "Content-Length: 2". The send uses MSG_NOSIGNAL because a client that has already
            // given up would otherwise raise SIGPIPE and end the whole test program.
            std::string out = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " +
                              std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            ::send(conn.fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
    }

    // Reads until the head is complete, then until the body it announces is complete too. The
    // target starts at the largest size_t, so the loop goes on until the blank line is found. With
    // that line at offset 100 and "Content-Length: 7", the target becomes 100 + 4 + 7 = 111 bytes.
    static std::string read_request(int fd) {
        std::string raw;
        char buf[4096];
        size_t want = std::string::npos;
        while (raw.size() < want) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A closed or failed connection ends the reading with whatever has arrived so far.
            if (n <= 0) break;
            raw.append(buf, static_cast<size_t>(n));
            auto end = raw.find("\r\n\r\n");
            // Reads on while the head is incomplete, and leaves the target alone once it has been
            // worked out.
            if (end == std::string::npos || want != std::string::npos) continue;
            size_t length = 0;
            auto at = raw.find("Content-Length: ");
            // The name, colon and blank take 16 characters, and stoul stops at the line's end. The
            // match must lie before the end of the head, so the same words inside a body don't
            // count. Without the header the body length is 0.
            if (at != std::string::npos && at < end) length = std::stoul(raw.substr(at + 16));
            want = end + 4 + length;
        }
        return raw;
    }

    int status_;
    std::string body_;
    Mode mode_;
    // Must stay above listener_: members are initialised in this order, and listen_loopback writes
    // the port while listener_ is built. Placed below, the 0 would overwrite it.
    int port_ = 0;
    Fd listener_;
    int stop_[2] = {-1, -1};
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool released_ = false;
    std::string request_;
    int count_ = 0;
    std::thread thread_;
};

// The line breaks on both sides make this a match of one whole header line, value included.
bool has_line(const std::string& raw, const std::string& line) {
    return raw.find("\r\n" + line + "\r\n") != std::string::npos;
}
// The name has to follow a line break directly, so a longer name that merely ends in it doesn't
// match. Upper and lower case count.
bool has_header(const std::string& raw, const std::string& name) {
    return raw.find("\r\n" + name + ":") != std::string::npos;
}

// What a command sees, with the worker of the test's choice.
template <class W>
struct Rig {
    TempApp t;
    Procs procs;
    W worker;
    Settings settings;
    // Built from the members above, so it has to be declared after them.
    Env env{t.app, procs, worker, settings};
};

HttpRequest req(std::string method, std::string url, std::string body = "", std::optional<std::string> auth = {}) {
    return HttpRequest{std::move(method), std::move(url), std::move(body), std::move(auth)};
}

}  // namespace

// The HTTP library is opened on first use, which may come from several worker threads at once:
// each gets the same, complete library.
TEST(LocalHttp, LibraryOpensOnceFromConcurrentFirstUses) {
    // Each thread writes its own slot, so no lock is needed, and the vector doesn't grow while the
    // threads hold references into it.
    std::vector<const CurlLibrary*> got(4, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : got) threads.emplace_back([&slot] { slot = curl_library(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (auto* lib : got) {
        EXPECT_EQ(lib, got[0]);
        EXPECT_NE(lib->easy_perform, nullptr);
        EXPECT_NE(lib->slist_free_all, nullptr);
    }
}

TEST(LocalHttp, MethodSelection) {
    struct Case {
        const char* method;
        bool post;
    };
    // Only the whole word "post", in any mixture of case, posts. " post" and "posts" show that
    // nothing is trimmed or matched by prefix, and every other method, PUT and DELETE included,
    // goes out as a GET without its body.
    for (auto c : {Case{"post", true}, Case{"Post", true}, Case{"POST", true}, Case{"pOsT", true},
                   Case{"PUT", false}, Case{"DELETE", false}, Case{"posts", false}, Case{" post", false},
                   Case{"", false}, Case{"GET", false}}) {
        TinyServer server(200, "{}");
        auto got = http_exchange(req(c.method, server.url("/api/chat"), R"({"a":1})"));
        ASSERT_TRUE(got) << c.method << ": " << got.error();
        EXPECT_EQ(*got, "{}");
        std::string raw = server.request();
        if (c.post) {
            // rfind with position 0 can only match at the very start, so it serves as a "starts
            // with" test.
            EXPECT_EQ(raw.rfind("POST /api/chat HTTP/1.1\r\n", 0), 0u) << c.method << "\n" << raw;
            EXPECT_TRUE(has_line(raw, "Content-Type: application/json")) << raw;
            EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), R"({"a":1})");
        } else {
            EXPECT_EQ(raw.rfind("GET /api/chat HTTP/1.1\r\n", 0), 0u) << c.method << "\n" << raw;
            EXPECT_FALSE(has_header(raw, "Content-Type")) << raw;
            EXPECT_FALSE(has_header(raw, "Content-Length")) << raw;
            EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "");
        }
    }
}

TEST(LocalHttp, AuthorizationOnlyWithAToken) {
    for (const char* method : {"GET", "POST"}) {
        TinyServer plain(200, "{}");
        ASSERT_TRUE(http_exchange(req(method, plain.url())));
        EXPECT_FALSE(has_header(plain.request(), "Authorization")) << plain.request();

        TinyServer keyed(200, "{}");
        // The blank inside the token has to arrive unchanged.
        ASSERT_TRUE(http_exchange(req(method, keyed.url(), "", "sk-local 42")));
        EXPECT_TRUE(has_line(keyed.request(), "Authorization: Bearer sk-local 42")) << keyed.request();
    }
}

// A line break in the token would let it write further header lines of its own.
TEST(LocalHttp, TokenWithALineBreakIsRefusedUnsent) {
    TinyServer server(200, "{}");
    auto got = http_exchange(req("GET", server.url(), "", "abc\r\nX-Other: 1"));
    EXPECT_FALSE(got);
    // An error alone would not be enough: the count shows that the refusal came before the request
    // went out.
    EXPECT_EQ(server.requests(), 0);
}

TEST(LocalHttp, StatusDecidesBetweenBodyAndError) {
    struct Case {
        int status;
        std::string body;
        bool ok;
    };
    // An empty 200 answer is a success with an empty string, not an error.
    for (const auto& c : {Case{200, "", true}, Case{200, R"({"models":[]})", true}, Case{201, "made", true},
                          Case{400, "bad", false}, Case{404, "no such path", false},
                          Case{500, "it broke", false}}) {
        TinyServer server(c.status, c.body);
        auto got = http_exchange(req("GET", server.url()));
        ASSERT_EQ(got.ok(), c.ok) << c.status;
        if (c.ok) {
            EXPECT_EQ(*got, c.body);
        } else {
            EXPECT_NE(got.error().find(std::to_string(c.status)), std::string::npos) << got.error();
            EXPECT_EQ(got.error().find(c.body), std::string::npos) << "the body must not come back";
        }
    }
}

TEST(LocalHttp, BodiesThatAreNotTextOrTooLargeAreErrors) {
    {
        // The length is given explicitly: three plain characters and the bytes FF and FE, neither
        // of which can occur in UTF-8.
        TinyServer server(200, std::string("ok \xff\xfe", 5));
        auto got = http_exchange(req("GET", server.url()));
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().find("UTF-8"), std::string::npos) << got.error();
    }
    HttpLimits small;
    // The limit is inclusive: 1000 bytes pass and 1001 fail.
    small.max_body = 1000;
    {
        TinyServer server(200, std::string(1000, 'a'));
        auto got = http_exchange(req("GET", server.url()), small);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->size(), 1000u);
    }
    {
        TinyServer server(200, std::string(1001, 'a'));
        auto got = http_exchange(req("POST", server.url()), small);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "The answer is larger than 1000 bytes.");
    }
}

TEST(LocalHttp, NothingListeningFailsWithAConnectionError) {
    // Opening and closing a listener at once yields a port number on which nothing listens any
    // more.
    int port = 0;
    { Fd gone(listen_loopback(port)); }
    // A generous limit: only a refused connection can end this call before the test's own time-out.
    HttpLimits patient;
    patient.get = 600s;
    auto got = http_exchange(req("GET", "http://127.0.0.1:" + std::to_string(port) + "/api/tags"), patient);
    ASSERT_FALSE(got);
    // Leaves out the first letter so that both "Connect" and "connect" match.
    EXPECT_NE(got.error().find("onnect"), std::string::npos) << got.error();
}

TEST(LocalHttp, UnusableUrlsAreErrors) {
    // Many builds of libcurl can handle file and ftp URLs themselves, so these two have to be
    // turned down, not fetched.
    for (const char* url : {"", "not a url", "file:///etc/hostname", "ftp://127.0.0.1/x"}) {
        auto got = http_exchange(req("GET", url));
        EXPECT_FALSE(got) << url;
        EXPECT_FALSE(got.ok() || got.error().empty()) << url;
    }
}

TEST(LocalHttp, SilentServerFailsAfterTheMethodsLimit) {
    HttpLimits quick;
    quick.get = 300ms;
    quick.post = 400ms;
    for (const char* method : {"GET", "POST"}) {
        // A new server for each method, since a Silent one stops serving after its first request.
        TinyServer server(200, "{}", TinyServer::Mode::Silent);
        auto got = http_exchange(req(method, server.url()), quick);
        ASSERT_FALSE(got) << method;
        EXPECT_NE(got.error().find("timed out"), std::string::npos) << got.error();
    }
}

// A model answer takes as long as it takes; meanwhile the window's other commands are answered.
TEST(LocalHttp, LongPostDoesNotHoldUpOtherCommands) {
    Rig<ThreadWorker> rig;
    Env& env = rig.env;
    TinyServer server(200, R"({"message":{"content":"Negative"}})", TinyServer::Mode::Held);
    std::vector<std::string> order;

    // Records the error text if the call fails, so a failure shows up in the comparison below. The
    // count is then polled until the request has reached the server; otherwise "stop_miner" could
    // come first merely because the post had not begun.
    relay_http(env, req("post", server.url("/api/chat"), "{}"),
               [&](Answer a) { order.push_back(a.ok ? a.value.get<std::string>() : a.error); });
    while (server.requests() == 0) std::this_thread::sleep_for(1ms);
    dispatch(env, "stop_miner", json::object(), [&](Answer a) { order.push_back(a.value.get<std::string>()); });
    EXPECT_EQ(order, (std::vector<std::string>{"stopped"}));

    server.release();
    // The held answer must have been delivered by the time this returns, as the next line relies
    // on it.
    rig.worker.drain(1);
    EXPECT_EQ(order, (std::vector<std::string>{"stopped", R"({"message":{"content":"Negative"}})"}));
}

TEST(LocalHttp, FailuresReachThePageAsErrorTexts) {
    Rig<InlineWorker> rig;
    Env& env = rig.env;
    TinyServer server(404, "missing");
    Captured c;
    relay_http(env, req("GET", server.url()), c.reply());
    // Checked right after the call, without waiting: with this worker the reply has to arrive
    // before relay_http returns.
    ASSERT_TRUE(c.called);
    EXPECT_FALSE(c.answer.ok);
    EXPECT_EQ(c.answer.error, "HTTP 404");
}

// The page's call as the bridge routes it: arguments by name, a null `auth` meaning none.
TEST(LocalHttp, ThePagesCallThroughTheCommandTable) {
    Rig<InlineWorker> rig;
    Env& env = rig.env;
    TinyServer server(200, R"({"models":[{"name":"tiny-test-model"}]})");
    Captured c;
    dispatch(env, "local_http", json{{"method", "GET"}, {"url", server.url("/api/tags")}, {"body", ""}, {"auth", nullptr}},
             c.reply());
    ASSERT_TRUE(c.called);
    ASSERT_TRUE(c.answer.ok) << c.answer.error;
    // The body comes back as a JSON string holding the server's text, not as a parsed object.
    EXPECT_EQ(c.answer.value, R"({"models":[{"name":"tiny-test-model"}]})");
    EXPECT_FALSE(has_header(server.request(), "Authorization"));
}
