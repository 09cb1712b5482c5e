#pragma once
// Looks at the host and the network around the node. Each probe has a fallback answer and never
// fails; the ones that wait (a child tool, the network) are meant for a worker thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ovrel {

// How long a helper tool may run before it is killed and the fallback is answered.
inline constexpr std::chrono::milliseconds kToolLimit{5000};
// The what-is-my-IP request's overall limit, connection and answer included.
inline constexpr std::chrono::milliseconds kPublicIpLimit{6000};

// Peers the node reports through its control tool; 0 when the tool cannot tell.
std::uint32_t probe_peers(const std::filesystem::path& ctl, std::chrono::milliseconds limit = kToolLimit);

// Free space where `dir` lives, in units of 1,000,000 KiB; -1 when unknown.
double probe_disk_free_gb(const std::filesystem::path& dir, std::chrono::milliseconds limit = kToolLimit);

// The local address the host would use to reach `route_to` (an IPv4 text); "127.0.0.1" when
// there is no route or anything else fails.
std::string probe_lan_ip(const char* route_to);

// The body of a GET to `url`, trimmed; "" on any failure (no answer in time, an HTTP error
// status, a body that is not UTF-8 text).
std::string fetch_public_ip(const std::string& url, std::chrono::milliseconds limit = kPublicIpLimit);

}  // namespace ovrel
