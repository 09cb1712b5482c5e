#include <exception>
#include <string>
#include <string_view>

#include "links.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

constexpr const char* kResourceRoot = "/org/ovrel/desktop/ui";

// The page's content security policy is the file ui/csp, embedded with the page, so the browser
// tests send the very same one. A build without it serves a policy that lets nothing run rather
// than none at all.
constexpr const char* kPolicyKey = "/org/ovrel/desktop/ui/csp";
constexpr const char* kFallbackPolicy = "default-src 'none'";

std::string read_policy() {
    g_autoptr(GBytes) bytes = g_resources_lookup_data(kPolicyKey, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return kFallbackPolicy;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", data ? size : 0);
    // One header line: the file's line ends (and any stray control byte) must not reach it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return kFallbackPolicy;
    return text.empty() ? kFallbackPolicy : text;
}

const std::string& policy() {
    static const std::string text = read_policy();
    return text;
}

const char* content_type(std::string_view path) {
    auto ends = [&](std::string_view ext) { return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext; };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

void fail(WebKitURISchemeRequest* request, GQuark domain, int code, const char* message) {
    g_autoptr(GError) err = g_error_new_literal(domain, code, message);
    webkit_uri_scheme_request_finish_error(request, err);
}

void serve_page(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string_view u(uri ? uri : "");
    std::string_view p(path ? path : "");
    // One host only, and no way out of the page folder.
    if (!is_app_page(u) || p.empty() || p.find("..") != std::string_view::npos) {
        fail(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        return;
    }
    std::string key = std::string(kResourceRoot) + std::string(p == "/" ? "/index.html" : p);
    g_autoptr(GError) err = nullptr;
    g_autoptr(GBytes) bytes = g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &err);
    if (!bytes) {
        fail(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, err ? err->message : "not found");
        return;
    }
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, content_type(key));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // These headers replace the response's own, so the type goes in here too.
    soup_message_headers_append(headers, "Content-Type", content_type(key));
    soup_message_headers_append(headers, "Content-Security-Policy", policy().c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
}

// No exception may leave a GLib callback, and every request must be finished, or the page waits.
void serve(WebKitURISchemeRequest* request, gpointer) {
    try {
        serve_page(request);
    } catch (const std::exception& e) {
        fail(request, G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    } catch (...) {
        fail(request, G_IO_ERROR, G_IO_ERROR_FAILED, "could not serve the page");
    }
}

}  // namespace

bool page_exists() {
    std::string key = std::string(kResourceRoot) + "/index.html";
    return g_resources_get_info(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
}

void register_page_scheme(WebKitWebContext* ctx) {
    webkit_web_context_register_uri_scheme(ctx, kScheme, serve, nullptr, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
}

}  // namespace ovrel::shell
