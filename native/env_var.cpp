/*
 * Gives callers one null test for unset and empty variables.
 */
#include "env_var.h"

#include <cstdlib>

namespace ovrel {

const char* env_value(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

}  // namespace ovrel
