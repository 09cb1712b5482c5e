#pragma once
// Whether someone sits at the computer and whether another program holds the screen: the page
// pauses the GPU programs on these. The desktop side asks each source it can reach (shell/);
// which answer counts, and how it is told, is decided here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrel {

// What each idle source answered; nothing where it was not there or did not answer.
struct IdleAnswers {
    std::optional<std::uint64_t> x11_idle_ms;        // the X server's screen-saver extension
    std::optional<std::uint64_t> mutter_idle_ms;     // the GNOME compositor's idle monitor
    std::optional<std::uint64_t> screensaver_idle_s; // the session's screen saver, in seconds
    std::optional<bool> screen_locked;               // the session's screen saver is active
};

// The answer the page gets. `source` names the idle source that counted: "x11", "mutter",
// "screensaver", or "none" when none answered (the page then cannot mine only while away).
struct IdleReading {
    std::string source;
    std::optional<std::uint64_t> idle_ms;
    bool locked = false;

    bool operator==(const IdleReading&) const = default;
};

// The X server's own count comes first where there is one (it sees every input device), then
// the compositor's, then the screen saver's coarse seconds. A locked screen is away whatever the
// counts say.
IdleReading choose_idle(const IdleAnswers& answers);

// {source, idle_ms (null when none), locked}.
nlohmann::json idle_json(const IdleReading& reading);

// Whether the window the desktop calls active is another program's and in full screen: its
// _NET_WM_STATE holds the full-screen atom and it is none of `ours`. No active window (0) is no
// full screen.
bool other_window_fullscreen(unsigned long active, const std::vector<unsigned long>& ours,
                             const std::vector<unsigned long>& state, unsigned long fullscreen_atom);

}  // namespace ovrel
