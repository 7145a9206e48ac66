#!/usr/bin/env bash
# Sets up, builds and runs every test: installs what is missing, builds the debug preset (with
# AddressSanitizer and UndefinedBehaviorSanitizer), and runs CTest inside a D-Bus session with
# an unlocked keyring and an X display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Formatting (clang-format, Prettier) and the front end's lint first: they fail in seconds.
bash scripts/check-format.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
# The front end's component and flow tests.
(cd web && npx vitest run)
# The built page in headless Chromium against a fake shell; screenshots in build/screenshots.
(cd web && node scripts/preview-shots.mjs)
# Each window mode at its exact size: the layout's boxes measured, a screenshot of each.
(cd web && node scripts/layout-shots.mjs)
# The Windows backends and their tests, cross-compiled and run under Wine.
bash scripts/windows-test.sh

# Every fuzz target side by side for a bounded total time: KOLVA_FUZZ_SECONDS, 60 s by default
# (CI gives them 600 s, .ci/run). Any crash, leak, hang or sanitizer report fails the run.
bash fuzz/run.sh "${KOLVA_FUZZ_SECONDS:-60}"

# The real program in its real window, driven through WebKitWebDriver against fakes on
# 127.0.0.1; screenshots in build/debug/screenshots/e2e.
no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}${NO_PROXY:+,$NO_PROXY}" \
  dbus-run-session -- bash scripts/test-session.sh bash tests/e2e/run.sh build/debug

# The back end last, so that CTest's summary closes the output.
# The test servers listen on 127.0.0.1 only: a proxy set for this machine must not carry them.
no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}${NO_PROXY:+,$NO_PROXY}" \
  dbus-run-session -- bash scripts/test-session.sh ctest --preset debug "$@"
