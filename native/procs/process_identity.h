#pragma once
// Telling whether a pid still names the process we once started. A pid alone is not enough: after
// the process ends the number is free for any other program. The kernel's start time (in clock
// ticks since boot) does not repeat for one pid within a boot, so pid + start time names one
// process. Used for children of an earlier run of the app, which are not ours to wait for.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

struct ProcessStat {
    char state = '?';             // R, S, D, Z, ...
    pid_t ppid = 0;               // field 4
    pid_t pgrp = 0;               // field 5: the process group
    std::uint64_t start_time = 0;  // field 22: clock ticks after boot
};

// Reads the text of /proc/<pid>/stat. The command name (field 2) may hold spaces and ')', so the
// fields are counted from the last ')'.
std::optional<ProcessStat> parse_proc_stat(std::string_view text);

// Whether a process that runs `exe` with `argv` (its /proc cmdline, split at NULs) is a run of
// `program`: the executable itself, or a script whose interpreter got the path as its first
// argument (a start script, a Node program).
bool runs_program(const std::filesystem::path& program, const std::filesystem::path& exe,
                  const std::vector<std::string>& argv);

// The I/O half: what /proc says of `pid` now (nothing when it is gone or not ours to read).
std::string read_proc_file(pid_t pid, const char* name);
std::optional<ProcessStat> read_proc_stat(pid_t pid);
std::filesystem::path read_proc_exe(pid_t pid);
std::vector<std::string> read_proc_cmdline(pid_t pid);

// Still the same running process: signalable, not a zombie, and started at `start_time`.
bool same_process_alive(pid_t pid, std::uint64_t start_time);

}  // namespace ovrel
