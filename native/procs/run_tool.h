#pragma once
// Runs a helper program to completion (the node's control tool, df) and hands back what it
// printed. Called from worker threads only: it blocks until the program ends or its time is up.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ovrel {

// Runs `program` (a path, or a bare name looked up in PATH) with `args`, its standard input and
// standard error on /dev/null, its standard output captured. Answers that output once the
// program has ended, or nothing when it could not be started or did not end within `limit`;
// then it and anything it started in its process group are killed. The child is always reaped
// before this returns.
std::optional<std::string> run_to_completion(const std::string& program, const std::vector<std::string>& args,
                                             std::chrono::milliseconds limit);

}  // namespace ovrel
