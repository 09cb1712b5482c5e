#include "runners/curl_handle.h"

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

CURL* fresh_handle(const CurlLibrary* lib) { return lib ? lib->easy_init() : nullptr; }

}  // namespace

CurlHandle::CurlHandle(const std::string& url, std::chrono::milliseconds limit, BodySink& sink)
    : lib_(curl_library()), easy_(fresh_handle(lib_), Cleanup{lib_}) {
    if (!easy_) return;
    CURL* h = easy_.get();
    lib_->easy_setopt(h, CURLOPT_URL, url.c_str());
    lib_->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Worker threads must not get SIGALRM from the resolver's time-out.
    lib_->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A user's proxy settings are for the internet, never for a service on this machine.
    lib_->easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    lib_->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    lib_->easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    lib_->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
}

}  // namespace ovrel
