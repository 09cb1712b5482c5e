#pragma once
// The application handle: where the per-user data folder and the installed resources are.
#include <filesystem>
#include <optional>
#include <string>

#include "result.h"

namespace ovrel {

inline constexpr const char* kAppId = OVREL_APP_ID;
inline constexpr const char* kProductName = "OVREL Desktop";
inline constexpr const char* kVersion = OVREL_VERSION;
// Where an installation keeps the resource folder, relative to its prefix (/usr).
inline constexpr const char* kInstalledResourceSubdir = OVREL_RESOURCE_SUBDIR;

// The data folder for these two environment values (either may be null): XDG_DATA_HOME when it
// is absolute, else HOME's .local/share, joined with the application identifier.
Result<std::filesystem::path> data_dir_for(const char* xdg_data_home, const char* home);

// The resource folder of the executable at `exe`: <prefix>/lib/ovrel-desktop when the executable
// is installed as <prefix>/bin/ovrel-desktop and that folder exists, else the executable's own
// folder (the build tree, where `make run` starts it).
std::filesystem::path resource_dir_for(const std::filesystem::path& exe);

class App {
public:
    App(Result<std::filesystem::path> data_dir, Result<std::filesystem::path> resource_dir)
        : data_(std::move(data_dir)), resources_(std::move(resource_dir)) {}

    // Resolved once from the environment: XDG_DATA_HOME (or ~/.local/share) joined with the
    // application identifier, and OVREL_RESOURCE_DIR or resource_dir_for(the running executable).
    static App from_environment();

    const Result<std::filesystem::path>& data_dir() const { return data_; }
    const Result<std::filesystem::path>& resource_dir() const { return resources_; }

private:
    Result<std::filesystem::path> data_;
    Result<std::filesystem::path> resources_;
};

}  // namespace ovrel
