#!/usr/bin/env bash
# The quick inner loop: builds the core and its unit tests alone (the `unit` preset: no desktop
# shell, benchmarks or sanitizers) and runs them inside a private D-Bus session with an unlocked
# keyring and an X display. Arguments go to CTest, e.g. `bash scripts/unit-test.sh -R Recovery`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset unit >/dev/null
cmake --build --preset unit
no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}${NO_PROXY:+,$NO_PROXY}" \
  dbus-run-session -- bash scripts/test-session.sh ctest --preset unit "$@"
