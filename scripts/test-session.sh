#!/usr/bin/env bash
# Runs a command inside what the tests need: a private D-Bus session with an unlocked
# gnome-keyring (the Secret Service) and an X display on Xvfb. Call it through dbus-run-session:
#   dbus-run-session -- scripts/test-session.sh COMMAND...
set -euo pipefail

# A virtual display when there is none, or of the number KOLVA_DISPLAY names (it must be free),
# else of a free number picked as the run command picks it. It is chosen first, so that a wrong
# KOLVA_DISPLAY is told before anything starts, and started once the keyring is up.
display_number=
if [ -z "${DISPLAY:-}" ] || [ -n "${KOLVA_DISPLAY:-}" ] || [ -n "${KOLVA_OWN_DISPLAY:-}" ]; then
  source "$(dirname "$0")/virtual-display.sh"
  display_number=$(choose_display test-session)
fi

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

if [ -n "${display_number:-}" ]; then
  trap stop_virtual_display EXIT
  start_virtual_display test-session "$display_number" 1920x1080x24
fi

"$@"
