#!/usr/bin/env bash
# The native include check against small made-up trees: one file each, and whether the check
# must let it pass.
set -uo pipefail
check="$(dirname "$0")/../../scripts/check-native-includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
# file in the tree | its include line | expected exit code of the check
cases=(
    'bridge/bridge.cpp|#include "node/commands.h"|1'
    'bridge/bridge.cpp|#include "mining/commands.h"|1'
    'bridge/command.h|#include "procs/procs.h"|1'
    'bridge/channel_message.h|  #  include "runners/local_http.h"|1'
    'bridge/bridge.cpp|#include "shell/shell.h"|1'
    'mining/launchers.cpp|#include "shell/shell.h"|1'
    'runners/local_http.cpp|#include "shell/gobject_ptr.h"|1'
    'settings.cpp|#include "shell/shell.h"|1'
    'bridge/bridge.cpp|#include "bridge/command.h"|0'
    'bridge/command.h|#include "app.h"|0'
    'bridge/bridge.cpp|// #include "node/commands.h" would tie the bridge to one subsystem|0'
    'node/host_probes.cpp|#include "runners/curl_handle.h"|0'
    'main.cpp|#include "shell/shell.h"|0'
    'shell/window.cpp|#include "command_table.h"|0'
)
for c in "${cases[@]}"; do
    IFS='|' read -r file line want <<<"$c"
    tree="$work/case$((passed + failed))"
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$line" >"$tree/$file"
    bash "$check" "$tree" >"$tree.out" 2>&1
    got=$?
    if [ "$got" = "$want" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $file with '$line': exit $got, want $want"
        cat "$tree.out"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
