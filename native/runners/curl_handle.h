#pragma once
// The one owner of a libcurl easy handle, with the set-up every HTTP exchange of this program
// shares: the model-runner relay and the host probes alike.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "runners/curl_library.h"

namespace ovrel {

// Where a response body is collected. A body that would grow past `max` cuts the transfer off
// and sets `overflow`.
struct BodySink {
    std::string body;
    std::size_t max;
    bool overflow = false;
};

class CurlHandle {
public:
    // An exchange with `url` over http or https only, given up after `limit`, whose body goes to
    // `sink` (which must outlive the handle). Check valid() before use: it is false also when
    // libcurl cannot be loaded.
    CurlHandle(const std::string& url, std::chrono::milliseconds limit, BodySink& sink);

    bool valid() const { return easy_ != nullptr; }
    CURL* get() const { return easy_.get(); }
    // The library behind a valid handle.
    const CurlLibrary& lib() const { return *lib_; }

private:
    struct Cleanup {
        const CurlLibrary* lib;
        void operator()(CURL* h) const { lib->easy_cleanup(h); }
    };
    const CurlLibrary* lib_;
    std::unique_ptr<CURL, Cleanup> easy_;
};

}  // namespace ovrel
