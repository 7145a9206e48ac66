#!/usr/bin/env bash
# The Windows build: the platform-neutral core, the Windows backends and their tests,
# cross-compiled with MinGW-w64 (preset `windows`) and run under Wine in a throwaway prefix, so
# the Credential Manager they write to is Wine's own and is thrown away afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows

prefix=$(mktemp -d /tmp/kolva-wine.XXXXXX)
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer and no dialog: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# One Wine server for the prefix's set-up and every test process, instead of one per process.
wineserver -p
timeout 300 wineboot -i 2>/dev/null
no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}" \
  timeout 600 ctest --preset windows
