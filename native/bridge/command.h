#pragma once
// What a command is, for everyone who contributes rows to the command table (node/, mining/,
// the shell): its name, its argument spec, how it answers, where its blocking work goes and
// what it sees. Dispatching is bridge.h's business; a subsystem includes only this.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.h"
#include "settings.h"

namespace ovrel {

using json = nlohmann::json;

// The children a command may start or stop; only the subsystems that touch them include procs/.
struct Procs;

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

// What a command sees besides its arguments.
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

using CommandTable = std::vector<CommandDef>;

}  // namespace ovrel
