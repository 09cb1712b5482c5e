#include "settings.h"

#include "env_var.h"

namespace ovrel {

Settings Settings::from_environment() {
    Settings s;
    const char* ip = env_value("OVREL_PUBLIC_IP_URL");
    s.public_ip_url = ip ? ip : kDefaultPublicIpUrl;
    s.page_overrides = nlohmann::json::object();
    for (auto [env, key] : {std::pair{"OVREL_API", "API"}, {"OVREL_EXPLORER", "EXPLORER"}, {"OVREL_COORD", "COORD"}})
        if (const char* v = env_value(env)) s.page_overrides[key] = v;
    return s;
}

}  // namespace ovrel
