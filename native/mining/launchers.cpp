#include "mining/launchers.h"

#include "coin.h"
#include "mining/sources.h"
#include "mining/stratum_config.h"
#include "procs/procs.h"
#include "text.h"

namespace ovrel {

namespace {

// A program that will not start is named in the error: the engine is a path the user typed or
// chose, and "No such file or directory" alone does not say which file was missing.
std::string start_failure(const std::string& program, const std::string& error) {
    return "could not start " + program + ": " + error;
}

// The slot is looked at again right before the spawn and filled right after, both on the main
// thread, so one slot never gets two children.
Answer launch(Env& env, Slot& slot, Command cmd, const char* log) {
    if (slot.occupied()) return Answer::success("running");
    slot.forget_end();
    const std::string program = cmd.program.string();
    auto child = spawn(env.app, std::move(cmd), log);
    if (!child) return Answer::failure(start_failure(program, child.error()));
    slot.store(std::move(*child));
    return Answer::success("started");
}

}  // namespace

Answer solo_miner_start(Env& env, const std::string& address) {
    // Checked before the slot, so a bad address is refused even while a miner runs.
    if (address.compare(0, kAddressPrefix.size(), kAddressPrefix) != 0) return Answer::failure(kBadSoloAddress);
    if (env.procs.miner.occupied()) return Answer::success("running");
    auto miner = bin(env.app, kMinerProgram);
    if (!miner) return Answer::failure(miner.error());
    return launch(env, env.procs.miner,
                  Command{*miner, {std::string("--rpcserver=") + kNodeRpc, "--miningaddr=" + address}, std::nullopt}, "miner");
}

Answer stratum_start(Env& env) {
    // A running bridge keeps its configuration untouched.
    if (env.procs.stratum.occupied()) return Answer::success("running");
    auto app_data = root(env.app);
    if (!app_data) return Answer::failure(app_data.error());
    auto dir = stratum_dir(*app_data);
    if (auto err = write_stratum_config(dir)) return Answer::failure(*err);
    auto bridge = bin(env.app, kStratumProgram);
    if (!bridge) return Answer::failure(bridge.error());
    return launch(env, env.procs.stratum, Command{*bridge, {}, dir}, "stratum");
}

Answer pool_miner_start(Env& env, const std::string& engine, const std::vector<std::string>& args) {
    // The engine is the user's own program, started as given: its path is not trimmed and every
    // argument stays one argument, never seen by a shell.
    if (trim(engine).empty()) return Answer::failure(kNoEngine);
    return launch(env, env.procs.pool, Command{engine, args, std::nullopt}, "pool");
}

// The stops never wait for the process to end and never fail, whether the slot held one or not.
Answer miner_stop(Env& env) {
    kill(env.procs.miner);
    return Answer::success("stopped");
}

Answer stratum_stop(Env& env) {
    kill(env.procs.stratum);
    return Answer::success("stopped");
}

Answer pool_miner_stop(Env& env) {
    kill(env.procs.pool);
    return Answer::success("stopped");
}

json mining_status_record(Env& env) {
    const bool miner = alive(env.procs.miner);
    const bool stratum = alive(env.procs.stratum);
    const bool pool = alive(env.procs.pool);

    const MiningSources sources = read_sources(env.app, miner, stratum, pool);
    const StratumStats figures = headline(sources);
    json out = json::object();
    out["blocks"] = figures.blocks;
    out["hashrate"] = figures.hashrate;
    out["miner"] = miner || pool;
    out["sources"] = sources_json(sources);
    out["stratum"] = stratum;
    out["workers"] = figures.workers;
    return out;
}

}  // namespace ovrel
