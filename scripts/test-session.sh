#!/usr/bin/env bash
# Runs a command inside what the tests need: a private D-Bus session with an unlocked
# gnome-keyring (the Secret Service) and an X display on Xvfb. Call it through dbus-run-session:
#   dbus-run-session -- scripts/test-session.sh COMMAND...
set -euo pipefail

# An empty password unlocks the login keyring the daemon creates in a throwaway home.
export HOME=${KOLVA_TEST_HOME:-$(mktemp -d)}
export XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$XDG_DATA_HOME"
eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

if [ -z "${DISPLAY:-}" ] || [ -n "${KOLVA_OWN_DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

"$@"
