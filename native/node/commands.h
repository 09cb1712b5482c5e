#pragma once
// The node and host-probe commands the page calls through the bridge, and their rows of the
// command table.
#include "bridge/command.h"

namespace ovrel {

// start_node, start_network_node, stop_node, node_status, node_peers, disk_free_gb, lan_ip,
// public_ip, in that order.
CommandTable node_commands();

void start_node(Env& env, bool archival, Reply reply);
void start_network_node(Env& env, bool archival, Reply reply);
void stop_node(Env& env, Reply reply);
void node_status(Env& env, Reply reply);
void node_peers(Env& env, Reply reply);
void disk_free_gb(Env& env, Reply reply);
void lan_ip(Env& env, Reply reply);
void public_ip(Env& env, Reply reply);

}  // namespace ovrel
