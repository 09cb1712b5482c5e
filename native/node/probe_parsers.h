#pragma once
// Pure readers of the host tools' output.
#include <cstdint>
#include <string>
#include <string_view>

namespace ovrel {

// Connected peers in the control tool's answer: one `"address"` key per peer record.
std::uint32_t count_peers(std::string_view ctl_output);

// Free space from `df -k <dir>`: the fourth field (available KiB) of the line after the header,
// in units of 1,000,000 KiB. -1 when that field is missing or not a whole number.
double parse_df_free_gb(std::string_view df_output);

}  // namespace ovrel
