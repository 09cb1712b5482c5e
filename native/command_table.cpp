/*
 * Joins the subsystems' rows into one command table and routes calls through it. The common table
 * is built once and shared, while the variants with extra rows extend a copy, so other callers
 * never see their additions.
 */
#include "command_table.h"

#include "gpu/commands.h"
#include "mining/commands.h"
#include "node/commands.h"
#include "procs/commands.h"
#include "runners/commands.h"

namespace ovrel {

const CommandTable& command_table() {
    // Filled on the first call, and only once even if threads race for it.
    static const CommandTable table = [] {
        CommandTable t = node_commands();
        for (auto& row : mining_commands()) t.push_back(std::move(row));
        for (auto& row : procs_commands()) t.push_back(std::move(row));
        for (auto& row : runner_commands()) t.push_back(std::move(row));
        return t;
    }();
    return table;
}

CommandTable command_table_with(CommandTable extra) {
    CommandTable t = command_table();
    for (auto& row : extra) t.push_back(std::move(row));
    return t;
}

CommandTable command_table_with(CommandTable extra, Notifier notifier) {
    CommandTable t = command_table();
    for (auto& row : notify_commands(std::move(notifier))) t.push_back(std::move(row));
    // The cards' sensors serve the page's autopilot, which only the window's page runs.
    for (auto& row : gpu_commands()) t.push_back(std::move(row));
    for (auto& row : extra) t.push_back(std::move(row));
    return t;
}

void dispatch(Env& env, const std::string& name, const json& record, Reply reply) {
    // Searches the common rows only; rows added by command_table_with need the dispatch that takes
    // a table.
    dispatch(command_table(), env, name, record, std::move(reply));
}

}  // namespace ovrel
