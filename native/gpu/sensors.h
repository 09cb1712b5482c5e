#pragma once
// What the graphics cards say about their heat and their power draw: the kernel's hwmon files
// below the DRM devices, and the vendor tool's CSV answer where that tool is installed. The
// readers of text are pure; the scan of the folder and the tool run are the I/O edges.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrel {

// One card's reading. `source` is "hwmon" or "nvidia-smi"; `card` names it for the user
// ("card0", or the name the tool gives).
struct GpuReading {
    std::string source;
    std::string card;
    std::optional<double> temp_c;
    std::optional<double> power_w;

    bool operator==(const GpuReading&) const = default;
};

// A hwmon value file's text: one whole number, perhaps signed, perhaps followed by a line feed.
// Nothing for anything else (an empty file, a word, a fraction, trailing text).
std::optional<long long> parse_hwmon_value(std::string_view text);

// The tool's answer to --query-gpu=temperature.gpu,power.draw,name --format=csv,noheader,nounits:
// one line per card, "65, 220.45, Card Name". A figure the card does not report ("[N/A]",
// "[Not Supported]") is left out; a line without a readable temperature or power is skipped;
// the name may itself hold commas.
std::vector<GpuReading> parse_smi_csv(std::string_view text);

// Every card*/device/hwmon/hwmon*/ below `drm_dir` (connector folders such as card0-DP-1 are
// not cards): temp1_input in millidegrees, power1_average (else power1_input) in microwatts.
// Cards without either figure are left out; a missing folder gives none.
std::vector<GpuReading> read_hwmon(const std::filesystem::path& drm_dir);

// The arguments the tool is run with.
std::vector<std::string> smi_args();

// Runs the tool (a path, or a name looked up in PATH) and reads its answer; none when it is not
// installed, fails or takes longer than `limit`. Blocks: for a worker thread.
std::vector<GpuReading> read_smi(const std::string& program, std::chrono::milliseconds limit);

// The command's answer: {gpus: [{source, card, temp_c, power_w}], temp_c, power_w} where the
// top-level temp_c is the hottest card's (null when none reports one) and power_w the sum of
// those that report it (null when none does).
nlohmann::json sensors_json(const std::vector<GpuReading>& readings);

}  // namespace ovrel
