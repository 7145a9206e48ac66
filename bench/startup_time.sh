#!/usr/bin/env bash
# Start-up time of the program, from exec to the page loaded, and the memory of its process tree
# (the program with WebKit's web and network processes) right then: the median of RUNS cold
# starts (default 10) of the release build on an X display (a virtual one when none is attached).
#   bash bench/startup_time.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
build=${KOLVA_BENCH_BUILD:-build/release}
[ -d "$build" ] || cmake --preset release >/dev/null
cmake --build "$build" --target kolva_startup_figures >/dev/null
bench=$build/bench/kolva_startup_figures

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:$((400 + RANDOM % 100))
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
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
