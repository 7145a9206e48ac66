#!/usr/bin/env bash
# The end-to-end journeys in the real window. Call it inside scripts/test-session.sh (a D-Bus
# session with an unlocked keyring and an X display): it adds a compositor and a patterned root
# background, so that the screenshots show the desktop through the window's transparent parts.
#   bash tests/e2e/run.sh [BUILD_DIR] [JOURNEY...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/debug}")
shift || true
out=$build/screenshots/e2e
mkdir -p "$out"

pattern=$(mktemp --suffix=.png)
convert -size 48x48 pattern:checkerboard -fill '#3b6ea8' -opaque black -fill '#f2d45c' \
  -opaque white "$pattern"
hsetroot -tile "$pattern" >/dev/null
xcompmgr >/dev/null 2>&1 &
compositor=$!
trap 'kill $compositor 2>/dev/null || true; rm -f "$pattern"' EXIT
sleep 0.5

python3 tests/e2e/journeys.py "$build" "$out" "$@"
