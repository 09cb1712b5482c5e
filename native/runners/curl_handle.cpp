#include "runners/curl_handle.h"

#include <mutex>

namespace ovrel {

namespace {

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    size_t n = size * count;
    if (sink->body.size() + n > sink->max) {
        sink->overflow = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

// curl_global_init is not thread-safe, and the first exchange may start on any worker thread.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* fresh_handle() {
    init_curl_once();
    return curl_easy_init();
}

}  // namespace

CurlHandle::CurlHandle(const std::string& url, std::chrono::milliseconds limit, BodySink& sink)
    : easy_(fresh_handle()) {
    if (!easy_) return;
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Worker threads must not get SIGALRM from the resolver's time-out.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A user's proxy settings are for the internet, never for a service on this machine.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
}

}  // namespace ovrel
