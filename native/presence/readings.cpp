#include "presence/readings.h"

#include <algorithm>

namespace ovrel {

IdleReading choose_idle(const IdleAnswers& a) {
    IdleReading r{"none", std::nullopt, a.screen_locked.value_or(false)};
    if (a.x11_idle_ms) {
        r.source = "x11";
        r.idle_ms = a.x11_idle_ms;
    } else if (a.mutter_idle_ms) {
        r.source = "mutter";
        r.idle_ms = a.mutter_idle_ms;
    } else if (a.screensaver_idle_s) {
        r.source = "screensaver";
        r.idle_ms = *a.screensaver_idle_s * 1000;
    }
    return r;
}

nlohmann::json idle_json(const IdleReading& r) {
    return {{"source", r.source},
            {"idle_ms", r.idle_ms ? nlohmann::json(*r.idle_ms) : nlohmann::json(nullptr)},
            {"locked", r.locked}};
}

bool other_window_fullscreen(unsigned long active, const std::vector<unsigned long>& ours,
                             const std::vector<unsigned long>& state, unsigned long fullscreen_atom) {
    if (active == 0 || fullscreen_atom == 0) return false;
    if (std::find(ours.begin(), ours.end(), active) != ours.end()) return false;
    return std::find(state.begin(), state.end(), fullscreen_atom) != state.end();
}

}  // namespace ovrel
