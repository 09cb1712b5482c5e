#pragma once
// Addresses of outside services. Compiled-in defaults; each is overridable from the environment
// so tests and private networks can point the app at their own services.
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace ovrel {

inline constexpr const char* kDefaultPublicIpUrl = "https://api.ipify.org";
// Where the LAN-address probe pretends to send to. Nothing is sent: a UDP connect() only makes
// the kernel pick the route and with it our source address.
inline constexpr const char* kDefaultLanProbeAddress = "8.8.8.8";
// Where the kernel lists the graphics cards, each with its hwmon sensors.
inline constexpr const char* kDefaultHwmonDir = "/sys/class/drm";
// The vendor tool that reports a card's temperature and power; looked up in PATH.
inline constexpr const char* kDefaultNvidiaSmi = "nvidia-smi";

struct Settings {
    std::string public_ip_url;
    std::string lan_probe_address = kDefaultLanProbeAddress;
    std::string hwmon_dir = kDefaultHwmonDir;
    std::string nvidia_smi = kDefaultNvidiaSmi;
    // Only the overrides the user set; the page keeps its own defaults for the rest.
    nlohmann::json page_overrides;

    // Fails, naming the variable, when an override is not valid UTF-8: every value ends up in
    // JSON text (the page's settings) or an address, and neither can carry arbitrary bytes.
    static Result<Settings> from_environment();
};

}  // namespace ovrel
