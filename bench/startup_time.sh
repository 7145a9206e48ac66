#!/usr/bin/env bash
# Start-up time of the program, from exec to the page loaded, and the memory of its process tree
# (the program with WebKit's web and network processes) right then: the median of RUNS cold
# starts (default 10) of the release build on an X display (a virtual one when none is attached,
# or the one KOLVA_DISPLAY names).
#   bash bench/startup_time.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
# A virtual display when none is attached or KOLVA_DISPLAY names one (it must be free), picked as
# the run command picks it, before the build so that a wrong KOLVA_DISPLAY is told at once.
number=
if [ -z "${DISPLAY:-}" ] || [ -n "${KOLVA_DISPLAY:-}" ]; then
  source scripts/virtual-display.sh
  number=$(choose_display startup_time)
fi
build=${KOLVA_BENCH_BUILD:-build/release}
[ -d "$build" ] || cmake --preset release >/dev/null
cmake --build "$build" --target kolva_startup_figures >/dev/null
bench=$build/bench/kolva_startup_figures

if [ -n "$number" ]; then
  trap stop_virtual_display EXIT
  start_virtual_display startup_time "$number" 1280x800x24
fi

times=() memory=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  line=$("$bench")
  loaded=$(sed -n 's/.*loaded_realtime_ns=\([0-9]*\).*/\1/p' <<<"$line")
  times+=($(((loaded - start) / 100000)))  # tenths of a millisecond
  memory+=($(sed -n 's/.*pss_kib=\([0-9]*\).*/\1/p' <<<"$line"))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
t=$(median "${times[@]}")
printf 'start-up, exec to page loaded: median %d.%d ms over %d runs (all: %s, in 0.1 ms)\n' \
  $((t / 10)) $((t % 10)) "$runs" "${times[*]}"
printf 'memory of the process tree at that moment (PSS): median %d MiB\n' $(($(median "${memory[@]}") / 1024))
echo "last run: $line"
