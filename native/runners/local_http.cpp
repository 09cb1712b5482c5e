/*
 * Runs one HTTP request through libcurl and turns the outcome into a body or an error text.
 * relay_http moves the request into a worker job, where http_exchange blocks; the step that job
 * returns then gives the reply on the main thread. Within an exchange the header list and the body
 * sink are declared before the handle that points to them, so they outlive it.
 */
#include "runners/local_http.h"

#include <memory>

#include "runners/curl_handle.h"
#include "runners/curl_library.h"
#include "utf8.h"

namespace ovrel {

namespace {

struct HeadersDeleter {
    const CurlLibrary* lib;
    void operator()(curl_slist* l) const { lib->slist_free_all(l); }
};
using Headers = std::unique_ptr<curl_slist, HeadersDeleter>;

bool add_header(Headers& list, const std::string& line) {
    curl_slist* grown = list.get_deleter().lib->slist_append(list.get(), line.c_str());
    if (!grown) return false;
    // A null result leaves the old list with its owner. On success the grown list contains the old
    // nodes, so release comes first: reset alone would free what was just extended.
    list.release();
    list.reset(grown);
    return true;
}

// A token with a line break would smuggle further header lines into the request.
bool safe_header_value(std::string_view v) { return v.find_first_of(std::string_view("\r\n\0", 3)) == v.npos; }

std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // Only whole mebibytes are shortened: 16777216 reads "16 MiB", but 1572864 stays "1572864
    // bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

bool selects_post(std::string_view method) {
    if (method.size() != 4) return false;
    constexpr std::string_view post = "post";
    for (size_t i = 0; i < 4; ++i) {
        char c = method[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != post[i]) return false;
    }
    return true;
}

Result<std::string> http_exchange(const HttpRequest& req, const HttpLimits& limits) {
    const bool post = selects_post(req.method);
    if (req.auth && !safe_header_value(*req.auth)) return Error{"The API key holds a line break."};
    const CurlLibrary* lib = curl_library();
    if (!lib) return Error{"The HTTP client could not be started."};
    Headers headers(nullptr, HeadersDeleter{lib});
    if (req.auth) {
        if (!add_header(headers, "Authorization: Bearer " + *req.auth)) return Error{"Out of memory."};
    }
    if (post) {
        if (!add_header(headers, "Content-Type: application/json")) return Error{"Out of memory."};
        // Without this, curl holds back bodies above 1 KiB for a second waiting for a
        // "100 Continue" that small local servers never send.
        if (!add_header(headers, "Expect:")) return Error{"Out of memory."};
    }

    BodySink sink{{}, limits.max_body};
    CurlHandle curl(req.url, post ? limits.post : limits.get, sink);
    if (!curl.valid()) return Error{"The HTTP client could not be started."};
    char detail[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
    lib->easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    if (post) {
        lib->easy_setopt(h, CURLOPT_POST, 1L);
        // The size is explicit because curl would otherwise measure the body with strlen and stop
        // at a zero byte. The data is not copied, so req.body must stay in place until
        // easy_perform returns.
        lib->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        lib->easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    } else {
        lib->easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    if (headers) lib->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    CURLcode rc = lib->easy_perform(h);
    // Tested before rc: a cut-off body also makes easy_perform fail, and its general write error
    // would hide the size limit.
    if (sink.overflow) return Error{"The answer is larger than " + size_text(limits.max_body) + "."};
    if (rc != CURLE_OK) return Error{detail[0] ? std::string(detail) : std::string(lib->easy_strerror(rc))};
    long status = 0;
    lib->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) return Error{"HTTP " + std::to_string(status)};
    if (!valid_utf8(sink.body)) return Error{"The answer is not UTF-8 text."};
    return std::move(sink.body);
}

void relay_http(Env& env, HttpRequest req, Reply reply, const HttpLimits& limits) {
    // limits is captured by value, since a default argument is gone once relay_http returns,
    // possibly before the job runs.
    env.worker.run([req = std::move(req), limits, reply = std::move(reply)]() -> Worker::MainThreadStep {
        auto body = http_exchange(req, limits);
        return [body = std::move(body), reply] {
            reply(body ? Answer::success(*body) : Answer::failure(body.error()));
        };
    });
}

}  // namespace ovrel
