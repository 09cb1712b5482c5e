#pragma once
// The devnet's files in its data folder: written whole to a temporary name, flushed and renamed,
// so a crash leaves either the old file or the new one, never half of one.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "result.h"

namespace devnet {

// Nothing for a missing file; the error text for one that cannot be read or is not JSON.
Result<std::optional<nlohmann::json>> read_state(const std::string& path);
std::optional<std::string> write_state(const std::string& path, const nlohmann::json& value);

}  // namespace devnet
