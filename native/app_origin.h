#pragma once
// Where the compiled-in page lives. The window shows nothing else, and the bridge answers no
// one else; every part that needs the address takes it from here.
#include <string_view>

namespace ovrel {

inline constexpr const char* kAppScheme = "ovrel";
inline constexpr const char* kAppOrigin = "ovrel://app";
inline constexpr const char* kAppStartPage = "ovrel://app/index.html";

static_assert(std::string_view(kAppOrigin).starts_with(std::string_view(kAppScheme)) &&
              std::string_view(kAppOrigin).substr(std::string_view(kAppScheme).size()) == "://app");
static_assert(std::string_view(kAppStartPage).starts_with(std::string_view(kAppOrigin)));

}  // namespace ovrel
