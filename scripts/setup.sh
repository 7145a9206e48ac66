#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine: the system
# packages (once per machine, skipped when they are all present) and the front
# end's npm packages from the lockfile.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev openssl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libicu-dev libbrotli-dev brotli
  libcurl4-openssl-dev ca-certificates libsecret-1-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev libxtst-dev webkit2gtk-driver
  xvfb xauth x11-utils xdotool imagemagick xcompmgr hsetroot openbox metacity weston xwayland
  dbus dbus-x11 gnome-keyring libsecret-tools
  chromium python3 python3-cairo
  g++-mingw-w64-x86-64-posix wine wine64
)
# Node.js may come from another packaging that ships npm inside it.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q -o DPkg::Lock::Timeout=900
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi

# The front end, and the MCP server (official SDK) that the MCP client's interoperation test runs.
for folder in web tests/agent/mcp-server; do
  if [ -f "$here/$folder/package-lock.json" ]; then
    if [ ! -d "$here/$folder/node_modules" ] || [ "$here/$folder/package-lock.json" -nt "$here/$folder/node_modules/.package-lock.json" ]; then
      (cd "$here/$folder" && npm ci --no-audit --no-fund)
    fi
  fi
done
