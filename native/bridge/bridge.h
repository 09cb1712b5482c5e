#pragma once
// The command table between the page and the native layer. Plain C++: the shell only carries a
// name, a JSON argument record and a reply; everything else is here, testable without a window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.h"
#include "procs/procs.h"
#include "settings.h"

namespace ovrel {

using json = nlohmann::json;

// Exactly one answer per call: a JSON value, or an error text the page receives as a string.
struct Answer {
    bool ok;
    json value;
    std::string error;

    static Answer success(json v) { return {true, std::move(v), {}}; }
    static Answer failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

using Reply = std::function<void(Answer)>;

// Runs blocking work (network, a child tool run to completion) off the main thread. The work
// returns a continuation that the worker runs back on the main thread, where Procs may be
// touched and the reply is sent.
class Worker {
public:
    virtual ~Worker() = default;
    using MainThreadStep = std::function<void()>;
    virtual void run(std::function<MainThreadStep()> work) = 0;
};

struct Env {
    const App& app;
    Procs& procs;
    Worker& worker;
    const Settings& settings;
};

enum class ArgType { Bool, String, OptString, StringList };

struct ArgSpec {
    const char* key;
    ArgType type;
};

// Arguments after extraction: every declared key is present with its declared JSON type
// (an absent optional string is null).
using Args = json;

using Handler = std::function<void(Env&, const Args&, Reply)>;

struct CommandDef {
    const char* name;
    std::vector<ArgSpec> args;
    Handler run;
};

const std::vector<CommandDef>& command_table();

// Takes the declared inputs in order; the first one that cannot be taken decides the error.
Result<Args> extract_args(const CommandDef& def, const json& record);

// Routes one call. Answers "Command {name} not found" for names outside the table.
void dispatch(Env& env, const std::string& name, const json& record, Reply reply);

}  // namespace ovrel
