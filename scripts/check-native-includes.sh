#!/usr/bin/env bash
# The native layers run one way: bridge/ knows what a command is and nothing of the subsystems
# that contribute commands, and no subsystem reaches up into the window (shell/). Only main.cpp,
# where the program is put together, may include shell/.
# Usage: check-native-includes.sh [NATIVE_DIR]   (default: native/ beside this script)
set -euo pipefail
root=${1:-"$(dirname "$0")/../native"}
root=${root%/}
faults=0

# Prints "file:line: text" for each quoted include in `file` of a header under one of `folders`.
includes_into() {
    local file=$1; shift
    local pattern
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "$*"))/"
    grep -nE "$pattern" "$file" | sed "s|^|${file#"$root"/}:|" || true
}

while IFS= read -r -d '' file; do
    rel=${file#"$root"/}
    found=""
    case $rel in
        bridge/*) found=$(includes_into "$file" node mining runners procs shell) ;;
        shell/* | main.cpp) ;;
        *) found=$(includes_into "$file" shell) ;;
    esac
    if [ -n "$found" ]; then
        echo "$found" | sed 's|$|   <- runs against the layers|'
        faults=$((faults + 1))
    fi
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$faults" -gt 0 ]; then
    echo "native include check: $faults file(s) include across the layers"
    exit 1
fi
echo "native include check: every include runs the right way"
