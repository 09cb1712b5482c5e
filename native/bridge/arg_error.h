#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace ovrel {

// How a JSON value that has the wrong type is described to the page, in the wording of the
// JSON reader the page's callers were written against: "invalid type: string \"false\",
// expected a boolean".
std::string describe_unexpected(const nlohmann::json& value);
std::string invalid_type_text(const nlohmann::json& value, const char* expected);

}  // namespace ovrel
