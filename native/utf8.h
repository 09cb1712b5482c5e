#pragma once
#include <string_view>

namespace ovrel {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view bytes);

}  // namespace ovrel
