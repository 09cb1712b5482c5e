#pragma once
// The `gpu_sensors` command: the graphics cards' temperature and power for the page's
// temperature guard and the Mining screen.
#include <chrono>

#include "bridge/command.h"

namespace ovrel {

// The vendor tool may hang on a card in a bad state; its answer is dropped after this.
inline constexpr std::chrono::milliseconds kSmiLimit{4000};

CommandTable gpu_commands();

}  // namespace ovrel
