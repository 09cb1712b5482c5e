#include "bridge/bridge.h"

#include "bridge/arg_error.h"
#include "mining/commands.h"
#include "node/commands.h"

namespace ovrel {

namespace {

std::string arg_prefix(const char* key, const std::string& name) {
    return std::string("invalid args `") + key + "` for command `" + name + "`: ";
}

// Checks one present value against its declared type; returns the reader's complaint or "".
std::string type_complaint(const json& v, ArgType type) {
    switch (type) {
        case ArgType::Bool:
            return v.is_boolean() ? "" : invalid_type_text(v, "a boolean");
        case ArgType::String:
            return v.is_string() ? "" : invalid_type_text(v, "a string");
        case ArgType::OptString:
            return (v.is_null() || v.is_string()) ? "" : invalid_type_text(v, "a string");
        case ArgType::StringList:
            if (!v.is_array()) return invalid_type_text(v, "a sequence");
            for (const auto& item : v)
                if (!item.is_string()) return invalid_type_text(item, "a string");
            return "";
    }
    return "";
}

Answer stopped() { return Answer::success("stopped"); }

std::vector<std::string> string_list(const json& v) { return v.get<std::vector<std::string>>(); }

std::optional<std::string> opt_string(const json& v) {
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}

std::vector<CommandDef> build_table() {
    using A = ArgType;
    return {
        {"start_node", {{"archival", A::Bool}},
         [](Env& e, const Args& a, Reply r) { start_node(e, a["archival"].get<bool>(), std::move(r)); }},
        {"start_network_node", {{"archival", A::Bool}},
         [](Env& e, const Args& a, Reply r) { start_network_node(e, a["archival"].get<bool>(), std::move(r)); }},
        {"stop_node", {}, [](Env& e, const Args&, Reply r) { stop_node(e, std::move(r)); }},
        {"node_status", {}, [](Env& e, const Args&, Reply r) { node_status(e, std::move(r)); }},
        {"node_peers", {}, [](Env& e, const Args&, Reply r) { node_peers(e, std::move(r)); }},
        {"disk_free_gb", {}, [](Env& e, const Args&, Reply r) { disk_free_gb(e, std::move(r)); }},
        {"lan_ip", {}, [](Env& e, const Args&, Reply r) { lan_ip(e, std::move(r)); }},
        {"public_ip", {}, [](Env& e, const Args&, Reply r) { public_ip(e, std::move(r)); }},
        {"start_solo_miner", {{"address", A::String}},
         [](Env& e, const Args& a, Reply r) { start_solo_miner(e, a["address"].get<std::string>(), std::move(r)); }},
        {"stop_miner", {},
         [](Env& e, const Args&, Reply r) {
             kill(e.procs.miner);
             r(stopped());
         }},
        {"start_stratum", {}, [](Env& e, const Args&, Reply r) { start_stratum(e, std::move(r)); }},
        {"stop_stratum", {},
         [](Env& e, const Args&, Reply r) {
             kill(e.procs.stratum);
             r(stopped());
         }},
        {"mining_status", {}, [](Env& e, const Args&, Reply r) { mining_status(e, std::move(r)); }},
        {"start_pool_miner", {{"engine", A::String}, {"args", A::StringList}},
         [](Env& e, const Args& a, Reply r) {
             start_pool_miner(e, a["engine"].get<std::string>(), string_list(a["args"]), std::move(r));
         }},
        {"stop_pool_miner", {}, [](Env& e, const Args&, Reply r) { stop_pool_miner(e, std::move(r)); }},
        {"local_http",
         {{"method", A::String}, {"url", A::String}, {"body", A::String}, {"auth", A::OptString}},
         [](Env& e, const Args& a, Reply r) {
             local_http(e, a["method"].get<std::string>(), a["url"].get<std::string>(),
                        a["body"].get<std::string>(), opt_string(a["auth"]), std::move(r));
         }},
    };
}

}  // namespace

const std::vector<CommandDef>& command_table() {
    static const std::vector<CommandDef> table = build_table();
    return table;
}

Result<Args> extract_args(const CommandDef& def, const json& record) {
    Args out = json::object();
    for (const auto& spec : def.args) {
        const json* v = nullptr;
        if (record.is_object()) {
            auto it = record.find(spec.key);
            if (it != record.end()) v = &*it;
        }
        if (!v && spec.type == ArgType::OptString) {
            out[spec.key] = nullptr;
            continue;
        }
        if (!v)
            return Error{arg_prefix(spec.key, def.name) + "command " + def.name + " missing required key " +
                         spec.key};
        if (auto complaint = type_complaint(*v, spec.type); !complaint.empty())
            return Error{arg_prefix(spec.key, def.name) + complaint};
        out[spec.key] = *v;
    }
    return out;
}

void dispatch(Env& env, const std::string& name, const json& record, Reply reply) {
    for (const auto& def : command_table()) {
        if (name != def.name) continue;
        auto args = extract_args(def, record);
        if (!args) return reply(Answer::failure(args.error()));
        return def.run(env, *args, std::move(reply));
    }
    reply(Answer::failure("Command " + name + " not found"));
}

}  // namespace ovrel
