#!/usr/bin/env bash
# `make demo`: a local Ovrel network on 127.0.0.1 and the app pointed at it, with data folders of
# its own below build/demo (never the user's real wallet data). Ends the network when the app ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
demo=$PWD/$build/demo
mkdir -p "$demo/home" "$demo/devnet"

phrase='abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about'
mapfile -t accounts < <(node scripts/devnet-accounts.mjs 2)
funds=()
for a in "${accounts[@]}"; do funds+=(--fund "$a=100000000000" --fund "$a=2500000000"); done

out=$(mktemp)
start_devnet() {
  "$build/ovrel-devnet" --data "$demo/devnet" --port 0 --runner-port "$1" "${funds[@]}" >"$out" 2>"$demo/devnet.log" &
  devnet_pid=$!
  for _ in $(seq 100); do
    grep -q '^ready ' "$out" && return 0
    kill -0 "$devnet_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The model-runner stand-in takes Ollama's usual port when it is free, so the Earn screen finds it
# without typing; otherwise any free port (type its address into the runner field).
start_devnet 11434 || start_devnet 0 || { cat "$demo/devnet.log" >&2; exit 1; }
trap 'kill "$devnet_pid" 2>/dev/null; rm -f "$out"' EXIT
ready=$(grep '^ready ' "$out")
explorer=$(sed -E 's/.*explorer=([^ ]+).*/\1/' <<<"$ready")
coordinator=$(sed -E 's/.*coordinator=([^ ]+).*/\1/' <<<"$ready")
runner=$(sed -E 's/.*runner=([^ ]+).*/\1/' <<<"$ready")

cat <<INFO
Test network: ovrel-devnet (test coins only; nothing here is real money)
  explorer     $explorer
  coordinator  $coordinator
  model runner $runner
  app data     $demo/home
Funded accounts: restore this recovery phrase in the Wallet tab:
  $phrase
INFO

export OVREL_API=$explorer OVREL_EXPLORER=$explorer OVREL_COORD=$coordinator
export OVREL_PUBLIC_IP_URL=$explorer/devnet/ip OVREL_DEVNET_URL=$explorer
export OVREL_RESOURCE_DIR=$demo XDG_DATA_HOME=$demo/home
"$build/ovrel-desktop" "$@"
