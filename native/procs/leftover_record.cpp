#include "procs/leftover_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "os_error.h"
#include "replace_file.h"
#include "procs/posix_handles.h"
#include "procs/process_tree.h"

namespace ovrel {

using json = nlohmann::json;

std::string record_text(const LeftoverRecord& r) {
    return json{{"pid", r.pid}, {"startTime", r.start_time}, {"role", r.role}, {"program", r.program},
                {"note", r.note}, {"tag", r.tag}}
        .dump();
}

std::optional<LeftoverRecord> parse_record(std::string_view text) {
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto pid = j.find("pid");
    auto start = j.find("startTime");
    auto role = j.find("role");
    auto program = j.find("program");
    auto note = j.find("note");
    auto tag = j.find("tag");
    if (pid == j.end() || !pid->is_number_integer() || start == j.end() || !start->is_number_unsigned() ||
        role == j.end() || !role->is_string() || program == j.end() || !program->is_string() ||
        (note != j.end() && !note->is_string()) || (tag != j.end() && !tag->is_string()))
        return std::nullopt;
    auto p = pid->get<std::int64_t>();
    if (p <= 1 || p > 0x3fffffff) return std::nullopt;  // never init, never a group or "all"
    LeftoverRecord r;
    r.pid = static_cast<pid_t>(p);
    r.start_time = start->get<std::uint64_t>();
    r.role = role->get<std::string>();
    r.program = program->get<std::string>();
    if (note != j.end()) r.note = note->get<std::string>();
    if (tag != j.end()) r.tag = tag->get<std::string>();
    if (r.program.empty()) return std::nullopt;
    return r;
}

bool adoptable(const LeftoverRecord& record, const std::string& role, const ObservedProcess& seen,
               const RoleProgram& expected) {
    if (record.role != role || !seen.stat) return false;
    if (seen.stat->state == 'Z' || seen.stat->state == 'X') return false;
    if (seen.stat->start_time != record.start_time) return false;
    if (!runs_program(expected.program, seen.exe, seen.argv)) return false;
    if (!expected.required_arg.empty() &&
        std::find(seen.argv.begin() + (seen.argv.empty() ? 0 : 1), seen.argv.end(), expected.required_arg) ==
            seen.argv.end())
        return false;
    if (record.tag.empty()) return !expected.tag_required;
    return environ_has_tag(seen.environ, record.tag);
}

std::filesystem::path record_path(const std::filesystem::path& data_dir, const std::string& role) {
    return data_dir / "children" / (role + ".json");
}

std::optional<std::string> write_record(const std::filesystem::path& path, const LeftoverRecord& record) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return replace_file(path, record_text(record) + "\n");
}

std::optional<LeftoverRecord> read_record(const std::filesystem::path& path) {
    posix::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxRecordBytes))
        return std::nullopt;
    // One byte more than allowed is asked for: a file that grew since the fstat is refused too.
    std::string text(kMaxRecordBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxRecordBytes) return std::nullopt;
    text.resize(got);
    return parse_record(text);
}

// A record that is already gone is not an error, so removing twice is harmless.
void remove_record(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

ObservedProcess observe(pid_t pid) {
    return ObservedProcess{read_proc_stat(pid), read_proc_exe(pid), read_proc_cmdline(pid), read_proc_file(pid, "environ")};
}

}  // namespace ovrel
