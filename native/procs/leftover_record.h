#pragma once
// The note the registry keeps on disk for each child it runs, so that a later run of the app can
// find a child that outlived its parent (the app killed outright, a crash) and take it back
// instead of starting a second one beside it. One file per role: <data>/children/<role>.json.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "procs/process_identity.h"

namespace ovrel {

struct LeftoverRecord {
    pid_t pid = 0;
    std::uint64_t start_time = 0;
    std::string role;     // the slot's log name: node, miner, stratum, pool
    std::string program;  // the path the child was started with
    std::string note;     // what the role wants back on adoption (the node's mode), may be ""
    std::string tag = {};  // the marker its tree carries (process_tree.h); "" in records of older runs
};

// A record is at most this long; anything longer is no record and is not read further.
inline constexpr std::size_t kMaxRecordBytes = 4096;

std::string record_text(const LeftoverRecord& record);
// Anything but a complete record of the expected shape is no record.
std::optional<LeftoverRecord> parse_record(std::string_view text);

// What /proc shows now for the record's pid (nothing when no such process is readable).
struct ObservedProcess {
    std::optional<ProcessStat> stat;
    std::filesystem::path exe;
    std::vector<std::string> argv;
    std::string environ;  // entries split by NUL
};

// What a role's process must be running to be taken back. The record itself is only a claim:
// the program comes from what the app installs (the resource folder's bin/), except for the
// user's own pool engine, whose path only the record knows; that one must also carry the
// record's marker, which only a start of ours handed out.
struct RoleProgram {
    std::filesystem::path program;
    std::string required_arg;  // one argument its command line must hold exactly, "" for none
    bool tag_required = false;
};

// A record is taken back only when its pid still names the very process it noted (same start
// time, not a zombie), that process runs the role's program (with the required argument), it
// carries the record's marker when the record names one, and the record sits in the file of its
// own role. Everything else is stale.
bool adoptable(const LeftoverRecord& record, const std::string& role, const ObservedProcess& seen,
               const RoleProgram& expected);

std::filesystem::path record_path(const std::filesystem::path& data_dir, const std::string& role);
// Written to a fresh temporary file of its own in the same folder (created exclusively under a
// random name, never through a link that sits there) and renamed over the old one, so a reader
// never sees half a record. Answers an error text on failure.
std::optional<std::string> write_record(const std::filesystem::path& path, const LeftoverRecord& record);
// Only a regular file of at most kMaxRecordBytes is read, never through a symlink and never a
// device or a pipe (opening one does not wait).
std::optional<LeftoverRecord> read_record(const std::filesystem::path& path);
void remove_record(const std::filesystem::path& path);
ObservedProcess observe(pid_t pid);

}  // namespace ovrel
