#pragma once
// The devnet hands errors around as the app does: a value, or the text the operator reads.
#include "../../native/result.h"

namespace devnet {

using ovrel::Error;
using ovrel::Result;

}  // namespace devnet
