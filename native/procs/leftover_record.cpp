/*
 * Keeps one JSON record per child role and decides whether a recorded process may be taken back.
 * After a start, write_record stores the pid, start time and program; a later run goes through
 * read_record, observe on the recorded pid, then adoptable, which compares the two. Reading yields
 * either a complete record or nothing, so callers need not tell a missing file from a malformed
 * one.
 */
#include "procs/leftover_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "os_error.h"
#include "procs/posix_handles.h"

namespace ovrel {

using json = nlohmann::json;

std::string record_text(const LeftoverRecord& r) {
    return json{{"pid", r.pid}, {"startTime", r.start_time}, {"role", r.role}, {"program", r.program},
                {"note", r.note}}
        .dump();
}

std::optional<LeftoverRecord> parse_record(std::string_view text) {
    // With exceptions turned off, bad JSON gives a discarded value, which the is_object test below
    // rejects.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto pid = j.find("pid");
    auto start = j.find("startTime");
    auto role = j.find("role");
    auto program = j.find("program");
    auto note = j.find("note");
    // The note alone may be absent and then reads as ""; present with another type, it spoils the
    // whole record. A negative startTime is not an unsigned number and is refused.
    if (pid == j.end() || !pid->is_number_integer() || start == j.end() || !start->is_number_unsigned() ||
        role == j.end() || !role->is_string() || program == j.end() || !program->is_string() ||
        (note != j.end() && !note->is_string()))
        return std::nullopt;
    // The range is tested at 64 bits, since narrowing to pid_t first could turn a huge number into
    // a plausible pid.
    auto p = pid->get<std::int64_t>();
    if (p <= 1 || p > 0x3fffffff) return std::nullopt;  // never init, never a group or "all"
    LeftoverRecord r;
    r.pid = static_cast<pid_t>(p);
    r.start_time = start->get<std::uint64_t>();
    r.role = role->get<std::string>();
    r.program = program->get<std::string>();
    if (note != j.end()) r.note = note->get<std::string>();
    if (r.program.empty()) return std::nullopt;
    return r;
}

bool adoptable(const LeftoverRecord& record, const std::string& role, const ObservedProcess& seen) {
    if (record.role != role || !seen.stat) return false;
    // A zombie keeps its pid and start time until it is reaped, so the next test alone would
    // accept it.
    if (seen.stat->state == 'Z' || seen.stat->state == 'X') return false;
    // Pids are reused: if the record says pid 4242 started at 100 and /proc now shows 900, another
    // process has that number.
    if (seen.stat->start_time != record.start_time) return false;
    return runs_program(record.program, seen.exe, seen.argv);
}

std::filesystem::path record_path(const std::filesystem::path& data_dir, const std::string& role) {
    return data_dir / "children" / (role + ".json");
}

std::optional<std::string> write_record(const std::filesystem::path& path, const LeftoverRecord& record) {
    std::error_code ec;
    // The result is not checked here: if the folder is missing, the open below fails and supplies
    // the error text.
    std::filesystem::create_directories(path.parent_path(), ec);
    auto tmp = path;
    tmp += ".tmp";
    const std::string text = record_text(record) + "\n";
    {
        // O_TRUNC clears a temporary file left by an interrupted write, and the enclosing block
        // closes the descriptor before the rename.
        posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd.valid()) return os_error_text(errno);
        if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return os_error_text(errno);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved first because unlink may overwrite errno.
        int e = errno;
        ::unlink(tmp.c_str());
        return os_error_text(e);
    }
    return std::nullopt;
}

std::optional<LeftoverRecord> read_record(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(std::istreambuf_iterator<char>(in), {});
    return parse_record(text);
}

// A record that is already gone is not an error, so removing twice is harmless.
void remove_record(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

ObservedProcess observe(pid_t pid) {
    return ObservedProcess{read_proc_stat(pid), read_proc_exe(pid), read_proc_cmdline(pid)};
}

}  // namespace ovrel
