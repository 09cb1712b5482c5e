#pragma once
#include <string>

namespace ovrel {

// The "<description> (os error N)" form the page shows for system failures.
std::string os_error_text(int err);

}  // namespace ovrel
