#include "procs/commands.h"

#include "procs/log_tail.h"

namespace ovrel {

namespace {

// Enough for three lines of any program's chatter.
constexpr std::uint64_t kEndLogWindow = 4000;
constexpr std::size_t kEndLines = 3;

Slot* slot_of(Procs& procs, const std::string& role) {
    if (role == "node") return &procs.node;
    if (role == "miner") return &procs.miner;
    if (role == "stratum") return &procs.stratum;
    if (role == "pool") return &procs.pool;
    return nullptr;
}

json optional_int(const std::optional<int>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

json end_report(const std::optional<ChildEnd>& end, const std::string& log_text, bool cut) {
    return {{"ended", end.has_value()},
            {"exitStatus", end ? optional_int(end->exit_status) : json(nullptr)},
            {"lines", last_lines(log_text, cut, kEndLines)},
            {"signal", end ? optional_int(end->signal) : json(nullptr)}};
}

void program_end(Env& env, const std::string& role, Reply reply) {
    Slot* slot = slot_of(env.procs, role);
    if (!slot) return reply(Answer::failure("unknown program: " + role));
    // The liveness test is what notices an end; asking it here makes the answer current.
    alive(*slot);
    std::string text;
    bool cut = false;
    if (auto path = logpath(env.app, role)) {
        if (auto w = read_log_bytes(*path, kEndLogWindow)) {
            cut = w->cut;
            text = window_text(std::move(w->bytes), w->cut);
        }
    }
    reply(Answer::success(end_report(slot->ended(), text, cut)));
}

CommandTable procs_commands() {
    using A = ArgType;
    return {
        {"program_end", {{"role", A::String}},
         [](Env& e, const Args& a, Reply r) { program_end(e, a["role"].get<std::string>(), std::move(r)); }},
    };
}

}  // namespace ovrel
