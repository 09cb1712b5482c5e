/*
 * Joins strerror's description and the number, as in "No such file or directory (os error 2)".
 */
#include "os_error.h"

#include <cstring>

namespace ovrel {

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace ovrel
