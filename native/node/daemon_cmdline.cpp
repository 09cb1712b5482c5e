/*
 * Turns a NodeMode into what depends on it: the mode text, the data folder and the daemon's
 * arguments. The functions are pure and share no state. daemon_args does not derive the folder
 * itself, so its caller has to pass the one data_folder gives for the same mode.
 */
#include "node/daemon_cmdline.h"

namespace ovrel {

const char* mode_text(NodeMode mode) {
    if (!mode.is_public) return "local";
    return mode.archival ? "public-archival" : "public-pruned";
}

std::filesystem::path data_folder(const std::filesystem::path& app_data, NodeMode mode) {
    return app_data / (mode.is_public && mode.archival ? "node-archival" : "node");
}

bool is_dotted_quad(std::string_view s) {
    int octets = 0;
    size_t i = 0;
    for (;;) {
        size_t start = i;
        // The scan takes up to four digits, one more than allowed, so "1234" is seen as too long
        // and refused, while value stays at or below 9999 and cannot overflow.
        unsigned value = 0;
        while (i < s.size() && i - start < 4 && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
        size_t len = i - start;
        if (len == 0 || len > 3 || value > 255 || (len > 1 && s[start] == '0')) return false;
        if (++octets == 4) return i == s.size();
        if (i >= s.size() || s[i] != '.') return false;
        ++i;
    }
}

std::vector<std::string> daemon_args(const std::filesystem::path& data_dir, NodeMode mode,
                                     std::string_view public_address) {
    std::vector<std::string> args{"--appdir=" + data_dir.string(), "--utxoindex", std::string("--rpclisten=") + kNodeRpc};
    if (mode.is_public) {
        args.push_back(std::string("--listen=") + kNodeP2p);
        // The probe's answer comes from a service on the internet: only a plain address may
        // reach the daemon's command line.
        if (is_dotted_quad(public_address)) args.push_back("--externalip=" + std::string(public_address));
    }
    if (mode.archival) args.push_back("--archival");
    return args;
}

}  // namespace ovrel
