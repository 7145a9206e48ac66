#!/usr/bin/env bash
# The README's run command: installs what is missing, builds the release preset and runs the
# program. What the package managers and the compiler print goes to build/run.log. On a machine
# without a display (or with KOLVA_DISPLAY set) it starts a virtual one (Xvfb with a compositor,
# so that the window's transparency shows, and a root background), saves a screenshot once both
# birds are drawn and says where it is and how to stop the program. Stopping it that way (Ctrl+C,
# or the kill it prints) ends this script with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$PWD/build/release/src/main/kolva
shot=$PWD/build/release/kolva-screenshot.png

source scripts/virtual-display.sh

helpers=()
cleanup() {
  for helper in "${helpers[@]}"; do kill "$helper" 2>/dev/null || true; done
  stop_virtual_display
}
trap cleanup EXIT

start_desktop() {
  start_virtual_display run "$1" 1280x800x24
  xcompmgr >/dev/null 2>&1 &
  helpers+=($!)
  hsetroot -add '#274b73' -add '#6f9fcf' -gradient 0 >/dev/null 2>&1 || true
}

# How many pixels of the screenshot lie near a colour (5 % of the colour range: a bird's body
# colour and its gradient's middle, never the other bird's nor the background's).
pixels_near() {
  convert "$shot" -alpha off -fuzz 5% -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

# The window appears before its page has decoded the sprite sheets: take screenshots until both
# birds' body colours show (vessik's blue, lorrin's violet; scripts/draw_artwork.py), at most 60 s.
screenshot_with_both_birds() {
  for _ in $(seq 120); do
    if import -window root "$shot" 2>/dev/null &&
      [ "$(pixels_near '#3c43ad')" -gt 200 ] && [ "$(pixels_near '#7a4cc4')" -gt 200 ]; then
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# The display is chosen before the build, so that a wrong KOLVA_DISPLAY is told at once.
virtual=false
if [ -n "${KOLVA_DISPLAY:-}" ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
  virtual=true
  number=$(choose_display run)
fi

mkdir -p build
log=$PWD/build/run.log
: >"$log"
echo "Setting up and building the release preset; the output goes to $log"
if ! { bash scripts/setup.sh && cmake --preset release && cmake --build --preset release --target kolva; } >>"$log" 2>&1; then
  echo "run: setting up or building failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
if [ "$virtual" = true ]; then start_desktop "$number"; fi

"$program" &
pid=$!
# Ctrl+C reaches this script only (a background program ignores it): stop the program, and end
# well, as for the printed kill.
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
}
trap stop INT TERM

if [ "$virtual" = true ]; then
  if ! timeout 20 xdotool search --sync --name '^Quorvantis$' >/dev/null 2>&1; then
    echo "run: the window did not appear" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  screenshot_with_both_birds || echo "run: the birds were not drawn within 60 s" >&2
  cat <<MESSAGE
Quorvantis is running on the virtual display $DISPLAY, process $pid.
Screenshot of the window: $shot
Stop it with Ctrl+C here, or: kill $pid
MESSAGE
else
  echo "Quorvantis is running, process $pid. Stop it with Ctrl+C here, or: kill $pid"
fi

status=0
wait "$pid" || status=$?
# Ended by the printed kill (SIGTERM) or an interrupt: the way it is stopped, not a failure.
case $status in 130 | 143) status=0 ;; esac
exit "$status"
