#!/usr/bin/env bash
# Fails when a file is not formatted as the formatters write it, or when the front end's lint
# finds a fault: clang-format for C++ (.clang-format), Prettier and ESLint for web/.
#   bash scripts/check-format.sh        check only
#   bash scripts/check-format.sh --fix  rewrite the files in place first
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
[ "${1:-}" = "--fix" ] && fix=true

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hh')
if $fix; then
  clang-format -i "${sources[@]}"
  (cd web && npx prettier --write --log-level warn . && npx eslint --fix .)
fi
clang-format --dry-run --Werror "${sources[@]}"
(cd web && npx prettier --check --log-level warn . && npx eslint .)
echo "check-format: C++ and web/ formatted, lint clean"
