#include "node/commands.h"

namespace ovrel {

namespace {
Answer not_yet(const char* what) { return Answer::failure(std::string(what) + " is not available in this build"); }
}  // namespace

void start_node(Env&, bool, Reply reply) { reply(not_yet("start_node")); }
void start_network_node(Env&, bool, Reply reply) { reply(not_yet("start_network_node")); }
void stop_node(Env&, Reply reply) { reply(not_yet("stop_node")); }
void node_status(Env&, Reply reply) { reply(not_yet("node_status")); }
void node_peers(Env&, Reply reply) { reply(not_yet("node_peers")); }
void disk_free_gb(Env&, Reply reply) { reply(not_yet("disk_free_gb")); }
void lan_ip(Env&, Reply reply) { reply(not_yet("lan_ip")); }
void public_ip(Env&, Reply reply) { reply(not_yet("public_ip")); }

}  // namespace ovrel
