#include "node/commands.h"

#include <filesystem>
#include <functional>

#include "node/daemon_cmdline.h"
#include "node/host_probes.h"
#include "node/status_parser.h"
#include "procs/log_tail.h"
#include "procs/procs.h"

namespace ovrel {

namespace {

// Enough of the log to hold the newest stage line even while the daemon is chatty.
constexpr std::uint64_t kNodeLogWindow = 9000;

// Everything a start needs that does not wait: the folders and the daemon's path.
struct Launch {
    std::filesystem::path data_dir;
    std::filesystem::path daemon;
};

Result<Launch> prepare(Env& env, NodeMode mode) {
    auto app_data = root(env.app);
    if (!app_data) return Error{app_data.error()};
    auto dir = data_folder(*app_data, mode);
    // A folder that cannot be made shows up as the daemon's own complaint in its log.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    auto daemon = bin(env.app, kNodeProgram);
    if (!daemon) return Error{daemon.error()};
    return Launch{dir, *daemon};
}

// Runs on the main thread, like everything else that touches the node slot. The slot is looked
// at once more right before the spawn: another start may have filled it since the caller
// first looked.
Answer spawn_node(Env& env, const Launch& launch, NodeMode mode, std::vector<std::string> args) {
    if (env.procs.node.occupied()) return Answer::success("running");
    if (env.procs.closing) return Answer::failure("The application is closing.");
    env.procs.node.forget_end();
    auto child = spawn(env.app, Command{launch.daemon, std::move(args), std::nullopt}, "node", mode_text(mode));
    if (!child) return Answer::failure(child.error());
    env.procs.node.store(std::move(*child));
    env.procs.node_started.set(Clock::now());
    env.procs.node_mode.set(mode_text(mode));
    return Answer::success("started");
}

Answer stopped_before_start() { return Answer::failure("The node was stopped before it started."); }

// While a start waits for its probe, another start queues behind it and, once it has ended,
// runs as if it had just arrived: it answers "running" when the first one started the daemon.
// A stop_node in between cancels it too, as it cancels the start it waited for.
bool queue_behind_start(Env& env, Reply& reply, std::function<void(Reply)> again) {
    Slot& slot = env.procs.node;
    if (!slot.starting()) return false;
    slot.queue_behind_start([&env, kills_before = slot.generation(), reply = std::move(reply),
                             again = std::move(again)]() mutable {
        if (env.procs.node.generation() != kills_before) return reply(stopped_before_start());
        again(std::move(reply));
    });
    return true;
}

}  // namespace

void start_node(Env& env, bool archival, Reply reply) {
    // A daemon already in the slot serves mining whatever its mode: the RPC port is the same.
    if (env.procs.node.occupied()) return reply(Answer::success("running"));
    if (queue_behind_start(env, reply, [&env, archival](Reply r) { start_node(env, archival, std::move(r)); }))
        return;
    const NodeMode mode{false, archival};
    auto launch = prepare(env, mode);
    if (!launch) return reply(Answer::failure(launch.error()));
    reply(spawn_node(env, *launch, mode, daemon_args(launch->data_dir, mode)));
}

void start_network_node(Env& env, bool archival, Reply reply) {
    if (env.procs.node.occupied()) return reply(Answer::success("running"));
    if (queue_behind_start(env, reply,
                           [&env, archival](Reply r) { start_network_node(env, archival, std::move(r)); }))
        return;
    const NodeMode mode{true, archival};
    auto launch = prepare(env, mode);
    if (!launch) return reply(Answer::failure(launch.error()));
    // The address probe can take seconds; the window keeps answering meanwhile. A stop_node
    // pressed meanwhile kills the slot, and the start must not bring the daemon back after it.
    Slot& slot = env.procs.node;
    const std::uint64_t kills_before = slot.generation();
    slot.begin_start();
    env.worker.run([&env, launch = *launch, mode, url = env.settings.public_ip_url, kills_before,
                    reply = std::move(reply)]() -> Worker::MainThreadStep {
        std::string address = fetch_public_ip(url);
        return [&env, launch, mode, address, kills_before, reply] {
            Answer answer = env.procs.node.generation() != kills_before
                                ? stopped_before_start()
                                : spawn_node(env, launch, mode, daemon_args(launch.data_dir, mode, address));
            auto queued = env.procs.node.end_start();
            reply(std::move(answer));
            for (auto& then : queued) then();
        };
    });
}

void stop_node(Env& env, Reply reply) {
    kill(env.procs.node);
    env.procs.node_mode.set("");
    env.procs.node_started.set(std::nullopt);
    reply(Answer::success("stopped"));
}

void node_status(Env& env, Reply reply) {
    const bool running = alive(env.procs.node);
    SyncState sync;
    if (running) sync = parse_sync(read_log_window(env.app, "node", kNodeLogWindow));
    std::string mode = env.procs.node_mode.get();
    std::uint64_t uptime = 0;
    if (auto started = env.procs.node_started.get())
        uptime = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - *started).count());
    reply(Answer::success(json{{"detail", sync.detail},
                               {"mode", mode},
                               {"running", running},
                               {"synced", sync.synced},
                               {"uptimeSecs", uptime}}));
}

void node_peers(Env& env, Reply reply) {
    auto ctl = bin(env.app, "ovrelctl");
    if (!ctl) return reply(Answer::success(0));
    env.worker.run([ctl = *ctl, reply = std::move(reply)]() -> Worker::MainThreadStep {
        std::uint32_t peers = probe_peers(ctl);
        return [peers, reply] { reply(Answer::success(peers)); };
    });
}

void disk_free_gb(Env& env, Reply reply) {
    auto app_data = root(env.app);
    std::filesystem::path dir = app_data ? *app_data : std::filesystem::path(".");
    env.worker.run([dir, reply = std::move(reply)]() -> Worker::MainThreadStep {
        double gb = probe_disk_free_gb(dir);
        return [gb, reply] { reply(Answer::success(gb)); };
    });
}

void lan_ip(Env& env, Reply reply) {
    // A connect() on a UDP socket only consults the routing table: quick enough for the main
    // thread.
    reply(Answer::success(probe_lan_ip(env.settings.lan_probe_address.c_str())));
}

void public_ip(Env& env, Reply reply) {
    env.worker.run([url = env.settings.public_ip_url, reply = std::move(reply)]() -> Worker::MainThreadStep {
        std::string address = fetch_public_ip(url);
        return [address, reply] { reply(Answer::success(address)); };
    });
}

CommandTable node_commands() {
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
    };
}

}  // namespace ovrel
