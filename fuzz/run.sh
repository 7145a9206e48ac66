#!/usr/bin/env bash
# Builds every fuzz target (the `fuzz` preset: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side, as many at a time as there are
# processors, within about the given total time in seconds (default 600):
#   bash fuzz/run.sh [total-seconds] [target...]
# Each target gets an equal share of the time; any crash, leak, hang (one input running longer
# than 10 s), out-of-memory or sanitizer report fails the run. The seeds (fuzz/make_seeds.py)
# join the corpus in build/fuzz/corpus/TARGET, which keeps what earlier runs found; logs go to
# build/fuzz/logs and crashing inputs to build/fuzz/artifacts. To replay one input:
#   build/fuzz/fuzz/TARGET build/fuzz/artifacts/TARGET-crash-...
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-600}
shift || true
build="$here/build/fuzz"

if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "fuzz: clang cannot link libFuzzer; install the clang runtime (Debian: libclang-rt-14-dev)" >&2
  exit 1
fi

cd "$here"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^kolva_fuzzer(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi
jobs=$(nproc)
rounds=$(((${#targets[@]} + jobs - 1) / jobs))
seconds=$((total / rounds))
[ "$seconds" -ge 1 ] || seconds=1

# The HTTP target's server listens on 127.0.0.1: a proxy set for this machine must not carry it.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
mkdir -p "$build/corpus" "$build/logs" "$build/artifacts"
python3 fuzz/make_seeds.py "$build/corpus" "$here/../shared/testdata/urltestdata.json"

max_len() {
  case $1 in
    agent_reply_fuzzer | hosted_stream_fuzzer) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# Runs one target; its exit status goes to logs/TARGET.status.
run_one() {
  local target=$1 status=0
  mkdir -p "$build/work/$target"
  # libFuzzer writes its own files to the working folder.
  (cd "$build/work/$target" &&
    "$build/fuzz/$target" "$build/corpus/$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len="$(max_len "$target")" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-") >"$build/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$target.status"
}

echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at a time"
rm -f "$build"/logs/*.status
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  status=$(cat "$build/logs/$target.status" 2>/dev/null || echo "?")
  log="$build/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" = 0 ]; then
    printf 'fuzz: %-22s %8s exec/s %12s executions  no finding\n' "$target" "${rate:-?}" "${runs:-?}"
  else
    failed=1
    printf 'fuzz: %-22s FAILED (exit %s); the report:\n' "$target" "$status"
    grep -E -A30 'ERROR: |broken: |runtime error' "$log" | head -60 || tail -40 "$log"
    ls "$build/artifacts/$target-"* 2>/dev/null | sed 's/^/fuzz:   input kept in /' || true
  fi
done
exit $failed
