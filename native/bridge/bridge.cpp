/*
 * Routes a named call to its table row. The row's argument list decides what is taken from the
 * record, and the handler runs only once every declared argument has passed its check. A failure
 * before that is answered here; after it, the reply belongs to the handler.
 */
#include "bridge/bridge.h"

#include "bridge/arg_error.h"

namespace ovrel {

namespace {

std::string arg_prefix(const char* key, const std::string& name) {
    return std::string("invalid args `") + key + "` for command `" + name + "`: ";
}

// Checks one present value against its declared type; returns the reader's complaint or "".
std::string type_complaint(const json& v, ArgType type) {
    // An empty text means the value is accepted, so each complaint must be non-empty.
    switch (type) {
        case ArgType::Bool:
            return v.is_boolean() ? "" : invalid_type_text(v, "a boolean");
        case ArgType::String:
            return v.is_string() ? "" : invalid_type_text(v, "a string");
        case ArgType::OptString:
            return (v.is_null() || v.is_string()) ? "" : invalid_type_text(v, "a string");
        case ArgType::StringList:
            if (!v.is_array()) return invalid_type_text(v, "a sequence");
            // The complaint describes the first wrong item, not the list: ["a", 1] gives "invalid
            // type: integer `1`, expected a string". An empty list passes.
            for (const auto& item : v)
                if (!item.is_string()) return invalid_type_text(item, "a string");
            return "";
    }
    return "";
}

}  // namespace

Result<Args> extract_args(const CommandDef& def, const json& record) {
    Args out = json::object();
    for (const auto& spec : def.args) {
        const json* v = nullptr;
        // A record that is not an object counts as having no keys: optional strings become null
        // and the first required key is reported missing.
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
        // Only declared keys are copied, so extra members of the record are dropped without an
        // error.
        out[spec.key] = *v;
    }
    return out;
}

void dispatch(const CommandTable& table, Env& env, const std::string& name, const json& record, Reply reply) {
    for (const auto& def : table) {
        // The first row with the name wins; a later duplicate is never reached.
        if (name != def.name) continue;
        auto args = extract_args(def, record);
        if (!args) return reply(Answer::failure(args.error()));
        return def.run(env, *args, std::move(reply));
    }
    reply(Answer::failure("Command " + name + " not found"));
}

}  // namespace ovrel
