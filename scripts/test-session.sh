#!/usr/bin/env bash
# Runs a command inside what the tests need: a private D-Bus session with an unlocked
# gnome-keyring (the Secret Service) and an X display on Xvfb. Call it through dbus-run-session:
#   dbus-run-session -- scripts/test-session.sh COMMAND...
set -euo pipefail

# One gnome-keyring daemon creates the login keyring in a throwaway home, protected by the
# password it reads from standard input, unlocks it and serves the Secret Service. The password
# must not be empty: with an empty one the daemon asks a prompter for it instead, which fails
# without a display, and the login collection is never created. No second daemon is started
# (`--start`): under load it can take the bus name first and then prompts the same way.
export HOME=${KOLVA_TEST_HOME:-$(mktemp -d)}
export XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$XDG_DATA_HOME"
keyring_ready=false
if keyring_env=$(printf 'kolva-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null); then
  eval "$keyring_env"
  export GNOME_KEYRING_CONTROL
  # Wait until the daemon owns the Secret Service name, asking the bus without activating the
  # service (activation would start another, locked daemon).
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true'; then
      keyring_ready=true
      break
    fi
    sleep 0.1
  done
fi
$keyring_ready || echo "test-session: the Secret Service did not start; keyring tests will fail" >&2

if [ -z "${DISPLAY:-}" ] || [ -n "${KOLVA_OWN_DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

"$@"
