/*
 * Builds the message for a JSON argument of the wrong type. The value is first put into words by
 * its kind, with scalars and strings shown in full and arrays and objects only named, and that
 * phrase is then set beside what was expected.
 */
#include "bridge/arg_error.h"

#include <cmath>
#include <cstdio>

namespace ovrel {

namespace {

// The quoted form of a string as Rust's Debug prints it: quotes, backslash escapes for the
// quote, backslash and the common control characters, \u{..} for other control characters.
std::string debug_quoted(const std::string& s) {
    std::string out = "\"";
    // Unsigned, because bytes of UTF-8 text above 0x7f could be negative as plain char and would
    // then pass the c < 0x20 test and be escaped.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string float_text(double d) {
    // A whole number keeps one decimal, so 3.0 reads "3.0" and not like an integer. The bound also
    // keeps the text well inside the buffer.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", d);
        return buf;
    }
    // Shortest form that reads back the same value.
    char buf[32];
    // 0.25 fails at one digit ("0.2") and stops at two. Seventeen significant digits are enough
    // for any finite double, so the loop needs no more.
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

}  // namespace

std::string describe_unexpected(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null: return "null";
        case T::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case T::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        // Kept apart from the signed case: a value above the int64 maximum would come out wrong if
        // read as signed.
        case T::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case T::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
        case T::string: return "string " + debug_quoted(v.get<std::string>());
        case T::array: return "sequence";
        case T::object: return "map";
        default: return "unknown value";
    }
}

std::string invalid_type_text(const nlohmann::json& value, const char* expected) {
    return "invalid type: " + describe_unexpected(value) + ", expected " + expected;
}

}  // namespace ovrel
