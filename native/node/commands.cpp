#include "node/commands.h"

#include <filesystem>

#include "node/daemon_cmdline.h"
#include "node/host_probes.h"
#include "node/log_window.h"
#include "node/status_parser.h"

namespace ovrel {

namespace {

// Enough of the log to hold the newest stage line even while the daemon is chatty.
constexpr std::uint64_t kNodeLogWindow = 9000;

// Counts stop_node calls (main thread only). A public start that was waiting for its address
// probe while the user pressed Stop must not bring the daemon back afterwards.
std::uint64_t stops = 0;

// Everything a start needs that does not wait: the folders and the daemon's path.
struct Launch {
    std::filesystem::path data_dir;
    std::filesystem::path daemon;
};

Result<Launch> prepare(Env& env, NodeKind kind) {
    auto app_data = root(env.app);
    if (!app_data) return Error{app_data.error()};
    auto dir = data_folder(*app_data, kind);
    // A folder that cannot be made shows up as the daemon's own complaint in its log.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    auto daemon = bin(env.app, "ovreld");
    if (!daemon) return Error{daemon.error()};
    return Launch{dir, *daemon};
}

// Runs on the main thread, like everything else that touches the node slot. The slot is looked
// at once more right before the spawn: another start may have filled it since the caller
// first looked.
Answer spawn_node(Env& env, const Launch& launch, NodeKind kind, std::vector<std::string> args) {
    if (env.procs.node.occupied()) return Answer::success("running");
    auto child = spawn(env.app, Command{launch.daemon, std::move(args), std::nullopt}, "node");
    if (!child) return Answer::failure(child.error());
    env.procs.node.store(std::move(*child));
    env.procs.node_started.set(Clock::now());
    env.procs.node_mode.set(mode_text(kind));
    return Answer::success("started");
}

}  // namespace

void start_node(Env& env, bool archival, Reply reply) {
    // A daemon already in the slot serves mining whatever its mode: the RPC port is the same.
    if (env.procs.node.occupied()) return reply(Answer::success("running"));
    auto launch = prepare(env, NodeKind::Local);
    if (!launch) return reply(Answer::failure(launch.error()));
    reply(spawn_node(env, *launch, NodeKind::Local, daemon_args(launch->data_dir, NodeKind::Local, archival)));
}

void start_network_node(Env& env, bool archival, Reply reply) {
    if (env.procs.node.occupied()) return reply(Answer::success("running"));
    const NodeKind kind = archival ? NodeKind::PublicArchival : NodeKind::PublicPruned;
    auto launch = prepare(env, kind);
    if (!launch) return reply(Answer::failure(launch.error()));
    // The address probe can take seconds; the window keeps answering meanwhile.
    env.worker.run([&env, launch = *launch, kind, archival, url = env.settings.public_ip_url, stops_before = stops,
                    reply = std::move(reply)]() -> Worker::MainThreadStep {
        std::string address = fetch_public_ip(url);
        return [&env, launch, kind, archival, address, stops_before, reply] {
            if (stops != stops_before) return reply(Answer::failure("The node was stopped before it started."));
            reply(spawn_node(env, launch, kind, daemon_args(launch.data_dir, kind, archival, address)));
        };
    });
}

void stop_node(Env& env, Reply reply) {
    ++stops;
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

void lan_ip(Env&, Reply reply) {
    // A connect() on a UDP socket only consults the routing table: quick enough for the main
    // thread.
    reply(Answer::success(probe_lan_ip()));
}

void public_ip(Env& env, Reply reply) {
    env.worker.run([url = env.settings.public_ip_url, reply = std::move(reply)]() -> Worker::MainThreadStep {
        std::string address = fetch_public_ip(url);
        return [address, reply] { reply(Answer::success(address)); };
    });
}

}  // namespace ovrel
