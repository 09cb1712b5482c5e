#include "app.h"

#include <system_error>

#include "env_var.h"
#include "os_error.h"

namespace ovrel {

namespace {

Result<std::filesystem::path> resolve_data_dir() { return data_dir_for(env_value("XDG_DATA_HOME"), env_value("HOME")); }

Result<std::filesystem::path> resolve_resource_dir() {
    if (const char* dir = env_value("OVREL_RESOURCE_DIR"))
        return std::filesystem::path(dir);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return Error{"unknown resource directory: " + os_error_text(ec.value())};
    return resource_dir_for(exe);
}

}  // namespace

Result<std::filesystem::path> data_dir_for(const char* xdg_data_home, const char* home) {
    // Relative XDG paths are invalid by the base-directory rules and are ignored, as GLib does.
    if (xdg_data_home && xdg_data_home[0] == '/') return std::filesystem::path(xdg_data_home) / kAppId;
    if (home && home[0] != '\0') return std::filesystem::path(home) / ".local" / "share" / kAppId;
    return Error{"unknown application data directory: neither XDG_DATA_HOME nor HOME is set"};
}

std::filesystem::path resource_dir_for(const std::filesystem::path& exe) {
    auto exe_dir = exe.parent_path();
    // Only an executable in <prefix>/bin can be installed; a build folder that happens to sit
    // beside a lib/ folder must keep its own resources.
    if (exe_dir.filename() == "bin") {
        auto installed = exe_dir.parent_path() / kInstalledResourceSubdir;
        std::error_code ec;
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return exe_dir;
}

App App::from_environment() { return App(resolve_data_dir(), resolve_resource_dir()); }

}  // namespace ovrel
