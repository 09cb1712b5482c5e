#!/usr/bin/env bash
# Installs what building, running and testing need, and nothing that is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

debs=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libcurl4-openssl-dev libxss-dev
  libgtest-dev libgmock-dev
  libcpp-httplib-dev libsecp256k1-dev libsodium-dev
  xvfb xauth webkit2gtk-driver chromium dbus-daemon xdotool
  imagemagick
  librsvg2-bin dpkg-dev desktop-file-utils appstream x11-utils lintian help2man
  gdb xdotool
  python3-gi gir1.2-gtk-3.0
)
missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node may come from another packaging that bundles npm; only ask Debian when it is absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install: it wipes node_modules every time.
stamp=node_modules/.ovrel-installed
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund
  touch "$stamp"
fi
