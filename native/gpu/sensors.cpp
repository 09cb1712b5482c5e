/*
 * Collects graphics card temperatures and power draw from two sources, the hwmon files below a
 * card folder and the CSV output of a vendor tool, and turns them into one JSON answer. Both
 * readers produce GpuReading records in degrees and watts. A figure that is missing or does not
 * parse stays empty through every step and ends as null, so it is never mistaken for zero.
 */
#include "gpu/sensors.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <regex>
#include <sstream>

#include "procs/run_tool.h"

namespace ovrel {

namespace {

std::string_view trim(std::string_view s) {
    // The result is a view into the caller's text, so it must not outlive that text.
    const char* ws = " \t\r\n";
    auto a = s.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    auto b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

std::optional<double> parse_figure(std::string_view text) {
    auto t = trim(text);
    if (t.empty()) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number has to fill the whole field: "54" passes, while "54 C" stops at the space and
    // yields nothing.
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// A value file is a few bytes; anything longer is not one.
std::optional<long long> read_value_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    if (!in) return std::nullopt;
    char buf[64];
    // A file shorter than the buffer sets the stream's fail bit here, which is normal, so the byte
    // count decides instead. An empty file gives zero bytes, which the parser refuses.
    in.read(buf, sizeof buf);
    return parse_hwmon_value(std::string_view(buf, static_cast<size_t>(in.gcount())));
}

bool is_card_folder(const std::string& name) {
    static const std::regex card("card[0-9]+");
    // The whole name must match: card0 is taken, a connector such as card0-DP-1 is not.
    return std::regex_match(name, card);
}

std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::directory_entry> out;
    std::error_code ec;
    // A missing or unreadable folder sets ec and gives an empty list instead of an exception.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(*it);
    // Directory order is unspecified, so sorting keeps the answer stable between calls. The order
    // is textual: card10 comes before card2.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.path().filename() < b.path().filename(); });
    return out;
}

}  // namespace

std::optional<long long> parse_hwmon_value(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    long long v = 0;
    const char* first = text.data();
    // from_chars does not accept a leading plus sign, so it is stepped over first.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || first == end) return std::nullopt;
    return v;
}

std::vector<GpuReading> parse_smi_csv(std::string_view text) {
    std::vector<GpuReading> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        auto c1 = line.find(',');
        if (c1 == std::string_view::npos) continue;
        auto c2 = line.find(',', c1 + 1);
        if (c2 == std::string_view::npos) continue;
        // Only the first two commas split the line, so a name may itself contain commas. "54,
        // 31.20, Card A" gives 54 degrees, 31.2 watts and "Card A".
        GpuReading r{"nvidia-smi", std::string(trim(line.substr(c2 + 1))), parse_figure(line.substr(0, c1)),
                     parse_figure(line.substr(c1 + 1, c2 - c1 - 1))};
        if (!r.temp_c && !r.power_w) continue;
        // The number is the count of rows kept so far, so skipped lines do not use one up.
        if (r.card.empty()) r.card = "GPU " + std::to_string(out.size());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<GpuReading> read_hwmon(const std::filesystem::path& drm_dir) {
    std::vector<GpuReading> out;
    for (const auto& card : sorted_entries(drm_dir)) {
        std::string name = card.path().filename().string();
        if (!is_card_folder(name)) continue;
        for (const auto& mon : sorted_entries(card.path() / "device" / "hwmon")) {
            GpuReading r{"hwmon", name, std::nullopt, std::nullopt};
            // hwmon gives thousandths of a degree: 45000 becomes 45.0.
            if (auto t = read_value_file(mon.path() / "temp1_input")) r.temp_c = static_cast<double>(*t) / 1000.0;
            auto p = read_value_file(mon.path() / "power1_average");
            // The average is preferred; the momentary figure is read only when the average is
            // absent or unreadable. Both are in microwatts, so 31200000 becomes 31.2.
            if (!p) p = read_value_file(mon.path() / "power1_input");
            if (p) r.power_w = static_cast<double>(*p) / 1e6;
            if (r.temp_c || r.power_w) out.push_back(std::move(r));
        }
    }
    return out;
}

std::vector<std::string> smi_args() {
    // The field order must match parse_smi_csv: temperature, power, name. Without nounits, the
    // power would read "31.20 W" and parse_figure would drop it.
    return {"--query-gpu=temperature.gpu,power.draw,name", "--format=csv,noheader,nounits"};
}

std::vector<GpuReading> read_smi(const std::string& program, std::chrono::milliseconds limit) {
    if (program.empty()) return {};
    auto out = run_to_completion(program, smi_args(), limit);
    if (!out) return {};
    return parse_smi_csv(*out);
}

nlohmann::json sensors_json(const std::vector<GpuReading>& readings) {
    auto gpus = nlohmann::json::array();
    std::optional<double> hottest, power;
    for (const auto& r : readings) {
        auto figure = [](const std::optional<double>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); };
        gpus.push_back({{"source", r.source}, {"card", r.card}, {"temp_c", figure(r.temp_c)}, {"power_w", figure(r.power_w)}});
        // The overall temperature is the hottest reading, while power is the sum: 54 and 61
        // degrees give 61, 30 and 100 watts give 130. Starting from the first reading rather than
        // zero keeps a maximum below zero correct.
        if (r.temp_c) hottest = std::max(hottest.value_or(*r.temp_c), *r.temp_c);
        if (r.power_w) power = power.value_or(0) + *r.power_w;
    }
    return {{"gpus", gpus},
            {"temp_c", hottest ? nlohmann::json(*hottest) : nlohmann::json(nullptr)},
            {"power_w", power ? nlohmann::json(*power) : nlohmann::json(nullptr)}};
}

}  // namespace ovrel
