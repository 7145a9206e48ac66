#!/usr/bin/env bash
# The README's run command: installs what is missing, builds the release preset and runs the
# program. On a machine without a display it starts a virtual one (Xvfb with a compositor, so
# that the window's transparency shows, and a root background), saves a screenshot of the
# window and says where it is and how to stop the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kolva
program=$PWD/build/release/src/platform/gtk/kolva

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

number=$((100 + RANDOM % 300))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
export DISPLAY=:$number
helpers=()
cleanup() { for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
helpers+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xcompmgr >/dev/null 2>&1 &
helpers+=($!)
hsetroot -add '#274b73' -add '#6f9fcf' -gradient 0 >/dev/null 2>&1 || true

# How many colours a screenshot of the whole screen holds: the page adds many to the background.
colors() { import -window root "$1" 2>/dev/null && convert "$1" -format %k info: 2>/dev/null || echo 0; }
shot=$PWD/build/release/kolva-screenshot.png
background_colors=$(colors "$shot")

"$program" &
pid=$!
if ! timeout 20 xdotool search --sync --name '^Quorvantis$' >/dev/null 2>&1; then
  echo "run: the window did not appear" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
# The window appears before its page has painted: wait until the screen shows more than the
# background alone (at most 30 s), so the screenshot shows the page.
for _ in $(seq 60); do
  [ "$(colors "$shot")" -gt $((background_colors + 500)) ] && break
  sleep 0.5
done
cat <<MESSAGE
Quorvantis is running on the virtual display $DISPLAY (no display was attached), process $pid.
Screenshot of the window: $shot
Stop it with Ctrl+C here, or: kill $pid
MESSAGE
status=0
wait "$pid" || status=$?
exit "$status"
