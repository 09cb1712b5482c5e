#pragma once
// Addresses of outside services. Compiled-in defaults; each is overridable from the environment
// so tests and private networks can point the app at their own services.
#include <string>

#include <nlohmann/json.hpp>

namespace ovrel {

struct Settings {
    std::string public_ip_url;
    // Only the overrides the user set; the page keeps its own defaults for the rest.
    nlohmann::json page_overrides;

    static Settings from_environment();
};

inline constexpr const char* kDefaultPublicIpUrl = "https://api.ipify.org";

}  // namespace ovrel
