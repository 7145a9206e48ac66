#!/usr/bin/env bash
# Builds the URL fuzzer with clang and runs it for a bounded time (default 60 seconds):
#   bash fuzz/run.sh [seconds] [extra libFuzzer options...]
# Seeds come from the public URL conformance data when it lies beside the checkout. Crashes are
# written to build/fuzz/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build="$here/build/fuzz"
data="$here/../shared/testdata/urltestdata.json"

if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "fuzz: clang cannot link libFuzzer; install the clang runtime (Debian: libclang-rt-14-dev)" >&2
  exit 1
fi

CXX=clang++ cmake -S "$here/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

corpus="$build/corpus"
mkdir -p "$corpus" "$build/artifacts"
if [ -f "$data" ] && [ -z "$(ls -A "$corpus")" ]; then
  python3 - "$data" "$corpus" <<'PY'
import hashlib, json, os, sys
for case in json.load(open(sys.argv[1], encoding="utf-8")):
    if isinstance(case, dict):
        seed = case["input"].encode("utf-8", "surrogatepass")
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(sys.argv[2], name), "wb") as f:
            f.write(seed)
PY
fi

# libFuzzer writes its fork-mode logs to the working folder.
cd "$build"
./url_fuzzer "$corpus" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$@"
