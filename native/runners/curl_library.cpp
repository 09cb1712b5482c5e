#include "runners/curl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <optional>

namespace ovrel {

namespace {

// The soname of the library's ABI this program is built against.
constexpr const char* kSoname = "libcurl.so.4";

template <typename F>
bool resolve(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    return fn != nullptr;
}

std::optional<CurlLibrary> load() {
    // Stays loaded for the rest of the process: libcurl's global state is set up once.
    void* lib = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "warning: the HTTP client library cannot be loaded: %s\n", ::dlerror());
        return std::nullopt;
    }
    CurlLibrary c{};
    decltype(&::curl_global_init) global_init = nullptr;
    bool ok = resolve(lib, "curl_global_init", global_init) && resolve(lib, "curl_easy_init", c.easy_init) &&
              resolve(lib, "curl_easy_cleanup", c.easy_cleanup) && resolve(lib, "curl_easy_setopt", c.easy_setopt) &&
              resolve(lib, "curl_easy_perform", c.easy_perform) &&
              resolve(lib, "curl_easy_strerror", c.easy_strerror) &&
              resolve(lib, "curl_easy_getinfo", c.easy_getinfo) &&
              resolve(lib, "curl_slist_append", c.slist_append) &&
              resolve(lib, "curl_slist_free_all", c.slist_free_all);
    // curl_global_init is not thread-safe; the call_once around this function makes it run once.
    if (!ok || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "warning: the HTTP client library is not usable\n");
        return std::nullopt;
    }
    return c;
}

}  // namespace

const CurlLibrary* curl_library() {
    static std::once_flag once;
    static std::optional<CurlLibrary> lib;
    std::call_once(once, [] { lib = load(); });
    return lib ? &*lib : nullptr;
}

}  // namespace ovrel
