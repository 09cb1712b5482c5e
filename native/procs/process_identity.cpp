#include "procs/process_identity.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "procs/posix_handles.h"

namespace ovrel {

namespace {

// Plain reads: a process that ends while its /proc file is read makes read() fail with ESRCH,
// which a C++ stream would turn into an exception.
std::string read_whole(const std::filesystem::path& p) {
    posix::Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return {};
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

std::filesystem::path proc_dir(pid_t pid) { return std::filesystem::path("/proc") / std::to_string(pid); }

// Paths compared as the kernel would open them: symlinks and ".." resolved where the file exists.
std::filesystem::path resolved(const std::filesystem::path& p) {
    std::error_code ec;
    auto r = std::filesystem::canonical(p, ec);
    return ec ? p.lexically_normal() : r;
}

}  // namespace

std::optional<ProcessStat> parse_proc_stat(std::string_view text) {
    auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // After ") " come field 3 (state) onwards; field 22 is the 20th of them.
    std::string_view rest = text.substr(close + 1);
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < rest.size() && fields.size() < 20) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        std::size_t start = i;
        while (i < rest.size() && rest[i] != ' ' && rest[i] != '\n') ++i;
        if (i > start) fields.push_back(rest.substr(start, i - start));
        if (i < rest.size() && rest[i] == '\n') break;
    }
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    ProcessStat st;
    st.state = fields[0][0];
    auto number = [](std::string_view f, auto& out) {
        auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), out);
        return ec == std::errc() && end == f.data() + f.size();
    };
    if (!number(fields[1], st.ppid) || !number(fields[2], st.pgrp)) return std::nullopt;
    auto f = fields[19];
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), st.start_time);
    if (ec != std::errc() || end != f.data() + f.size()) return std::nullopt;
    return st;
}

bool runs_program(const std::filesystem::path& program, const std::filesystem::path& exe,
                  const std::vector<std::string>& argv) {
    if (program.empty()) return false;
    const auto want = resolved(program);
    if (!exe.empty() && resolved(exe) == want) return true;
    // An interpreter (sh, node) started by the kernel for a script gets the script's path as the
    // first argument; one option before it (node's flags, sh -e) is allowed for.
    for (std::size_t i = 1; i < argv.size() && i <= 2; ++i)
        if (!argv[i].empty() && resolved(argv[i]) == want) return true;
    return false;
}

std::string read_proc_file(pid_t pid, const char* name) { return read_whole(proc_dir(pid) / name); }

std::optional<ProcessStat> read_proc_stat(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    auto text = read_whole(proc_dir(pid) / "stat");
    if (text.empty()) return std::nullopt;
    return parse_proc_stat(text);
}

std::filesystem::path read_proc_exe(pid_t pid) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink(proc_dir(pid) / "exe", ec);
    return ec ? std::filesystem::path() : p;
}

std::vector<std::string> read_proc_cmdline(pid_t pid) {
    auto text = read_whole(proc_dir(pid) / "cmdline");
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\0') {
            out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

bool same_process_alive(pid_t pid, std::uint64_t start_time) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    auto st = read_proc_stat(pid);
    return st && st->state != 'Z' && st->state != 'X' && st->start_time == start_time;
}

}  // namespace ovrel
