#pragma once
// libcurl, opened on the first HTTP exchange rather than when the program starts: it brings its
// TLS, SSH, LDAP and other libraries along, which cost the window's start time and memory in a
// session that may never make an exchange.
#include <curl/curl.h>

namespace ovrel {

// The functions this program uses, resolved from the loaded library.
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The library, loaded and globally initialised on the first call (from any thread), or null when
// it cannot be loaded; every later call gives the same answer.
const CurlLibrary* curl_library();

}  // namespace ovrel
