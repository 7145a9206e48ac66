#!/usr/bin/env bash
# Runs a command inside what the tests need: a private D-Bus session with an unlocked
# gnome-keyring (the Secret Service) and an X display on Xvfb. Call it through dbus-run-session:
#   dbus-run-session -- scripts/test-session.sh COMMAND...
set -euo pipefail

# The daemon creates the login keyring in a throwaway home, protected by the password it reads
# from standard input, and unlocks it. The password must not be empty: with an empty one the
# daemon asks a prompter for it instead, which fails without a display, and the login
# collection is never created.
export HOME=${KOLVA_TEST_HOME:-$(mktemp -d)}
export XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$XDG_DATA_HOME"
if ! keyring_env=$(printf 'kolva-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null) ||
  ! eval "$keyring_env" ||
  ! keyring_env=$(gnome-keyring-daemon --start --components=secrets 2>/dev/null) ||
  ! eval "$keyring_env"; then
  echo "test-session: gnome-keyring could not be started; keyring tests will fail" >&2
fi
export GNOME_KEYRING_CONTROL 2>/dev/null || true

if [ -z "${DISPLAY:-}" ] || [ -n "${KOLVA_OWN_DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

"$@"
