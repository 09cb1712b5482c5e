/*
 * Answers questions about the host by running a helper tool, asking the kernel for a route or
 * making an HTTP request, and turns each failure into a fallback value. The two tool probes only
 * launch the program and leave reading its output to the parsers in probe_parsers. No state is
 * kept between calls, so the probes can run in any order.
 */
#include "node/host_probes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app.h"
#include "node/daemon_cmdline.h"
#include "node/probe_parsers.h"
#include "procs/run_tool.h"
#include "procs/posix_handles.h"
#include "runners/curl_handle.h"
#include "text.h"
#include "utf8.h"

namespace ovrel {

namespace {

// A what-is-my-IP answer is a few bytes; anything this long is not one.
constexpr size_t kMaxBody = 64 * 1024;

}  // namespace

std::uint32_t probe_peers(const std::filesystem::path& ctl, std::chrono::milliseconds limit) {
    auto out = run_to_completion(ctl.string(), {"-s", kNodeRpc, "GetConnectedPeerInfo"}, limit);
    return out ? count_peers(*out) : 0;
}

double probe_disk_free_gb(const std::filesystem::path& dir, std::chrono::milliseconds limit) {
    auto out = run_to_completion("df", {"-k", dir.string()}, limit);
    return out ? parse_df_free_gb(*out) : -1;
}

std::string probe_lan_ip(const char* route_to) {
    const std::string fallback = "127.0.0.1";
    posix::Fd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return fallback;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return fallback;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    // inet_pton accepts numeric addresses only, so a host name ends in the fallback without a DNS
    // lookup.
    if (::inet_pton(AF_INET, route_to, &to.sin_addr) != 1) return fallback;
    // Connecting a datagram socket sends no packet: the kernel just picks a route and with it the
    // source address, which getsockname reads below. Nothing has to listen on port 80.
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return fallback;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return fallback;
    char text[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return fallback;
    return text;
}

std::string fetch_public_ip(const std::string& url, std::chrono::milliseconds limit) {
    if (url.empty()) return "";
    BodySink sink{{}, kMaxBody};
    CurlHandle curl(url, limit, sink);
    if (!curl.valid()) return "";
    const CurlLibrary& lib = curl.lib();
    // Without this option a 404 would count as a success and its error page would be returned as
    // the answer.
    lib.easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    // libcurl copies the string, so the temporary may end with this statement.
    lib.easy_setopt(curl.get(), CURLOPT_USERAGENT, (std::string(kProductName) + "/" + kVersion).c_str());
    if (lib.easy_perform(curl.get()) != CURLE_OK) return "";
    if (!valid_utf8(sink.body)) return "";
    // Any UTF-8 text gets through here, not just an address; daemon_args applies is_dotted_quad
    // before using it.
    return std::string(trim(sink.body));
}

}  // namespace ovrel
