#pragma once
// The application handle: where the per-user data folder and the installed resources are.
#include <filesystem>
#include <optional>
#include <string>

#include "result.h"

namespace ovrel {

inline constexpr const char* kAppId = "org.ovrel.desktop";
inline constexpr const char* kProductName = "OVREL Desktop";
inline constexpr const char* kVersion = OVREL_VERSION;

class App {
public:
    App(Result<std::filesystem::path> data_dir, Result<std::filesystem::path> resource_dir)
        : data_(std::move(data_dir)), resources_(std::move(resource_dir)) {}

    // Resolved once from the environment: XDG_DATA_HOME (or ~/.local/share) joined with the
    // application identifier, and OVREL_RESOURCE_DIR or the executable's own folder.
    static App from_environment();

    const Result<std::filesystem::path>& data_dir() const { return data_; }
    const Result<std::filesystem::path>& resource_dir() const { return resources_; }

private:
    Result<std::filesystem::path> data_;
    Result<std::filesystem::path> resources_;
};

}  // namespace ovrel
