#include "settings.h"

#include "env_var.h"
#include "utf8.h"

namespace ovrel {

Result<Settings> Settings::from_environment() {
    for (const char* name : {"OVREL_PUBLIC_IP_URL", "OVREL_API", "OVREL_EXPLORER", "OVREL_COORD",
                             "OVREL_HWMON_DIR", "OVREL_NVIDIA_SMI"})
        if (const char* v = env_value(name); v && !valid_utf8(v))
            return Error{std::string("the environment variable ") + name + " is not valid UTF-8"};
    Settings s;
    const char* ip = env_value("OVREL_PUBLIC_IP_URL");
    s.public_ip_url = ip ? ip : kDefaultPublicIpUrl;
    if (const char* v = env_value("OVREL_HWMON_DIR")) s.hwmon_dir = v;
    if (const char* v = env_value("OVREL_NVIDIA_SMI")) s.nvidia_smi = v;
    s.page_overrides = nlohmann::json::object();
    for (auto [env, key] : {std::pair{"OVREL_API", "API"}, {"OVREL_EXPLORER", "EXPLORER"}, {"OVREL_COORD", "COORD"}})
        if (const char* v = env_value(env)) s.page_overrides[key] = v;
    return s;
}

}  // namespace ovrel
