#!/usr/bin/env bash
# Fuzzes every reader of outside input with libFuzzer (clang-15), a few at a time.
#   scripts/fuzz.sh [seconds per target] [target...]
# Defaults: 180 s each, every target, FUZZ_PARALLEL=4 at once. The corpus grows in
# build-fuzz/corpus/<target> (seeded from tests/fuzz/seeds and tests/fuzz/regressions); inputs
# that crash, hang or leak land in build-fuzz/artifacts/<target>/. Copy each one, once fixed,
# to tests/fuzz/regressions/<target>/ so that the test suite keeps running it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
shift || true
parallel="${FUZZ_PARALLEL:-4}"
all=(capture_file capture_pipeline command_line ini_file send_history protocol_file
     frame_builder hex_text terminal_text rtf_reader map_file addr_pair search_pattern
     frame_check capture_search)
targets=("${@:-${all[@]}}")

# Longest input per target, in bytes.
declare -A max_len=([capture_file]=65536 [capture_pipeline]=65536 [rtf_reader]=65536
                    [map_file]=65536 [ini_file]=16384 [addr_pair]=16384)

# clang-15 is needed for fuzzing only, so it is not among the project's usual packages.
if ! command -v clang++-15 >/dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends clang-15
fi
bash scripts/install-deps.sh
CC=clang-15 CXX=clang++-15 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSERSCOPE_FUZZ=ON
cmake --build build-fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_all

export QT_QPA_PLATFORM=offscreen
[ -x /usr/lib/llvm-15/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-15/bin/llvm-symbolizer
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
root="$PWD"
# Scratch files on a memory file system: the readers under test save with fsync.
if [ -d /dev/shm ]; then
    export TMPDIR=/dev/shm/serscope-fuzz
    mkdir -p "$TMPDIR"
fi
run() {
    local t="$1" work="$root/build-fuzz/fuzzing/$1"
    mkdir -p "$work" "$root/build-fuzz/corpus/$t" "$root/build-fuzz/artifacts/$t"
    local kept=("$root/tests/fuzz/seeds/$t")
    [ -d "$root/tests/fuzz/regressions/$t" ] && kept+=("$root/tests/fuzz/regressions/$t")
    # One worker process, restarted after each crash so that the run goes on; over 1 s per
    # input is a hang.
    (cd "$work" && "$root/build-fuzz/tests/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 \
        -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
        -max_len="${max_len[$t]:-4096}" -artifact_prefix="$root/build-fuzz/artifacts/$t/" \
        "$root/build-fuzz/corpus/$t" "${kept[@]}" >fuzz.log 2>&1 || true)
}
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    echo "fuzzing $t for $seconds s"
    run "$t" &
done
wait

# One line per target: libFuzzer's last status line (coverage, features, corpus, exec/s).
for t in "${targets[@]}"; do
    status=$(grep -E '^#[0-9]+' "build-fuzz/fuzzing/$t/fuzz.log" | tail -n 1 || true)
    found=$(find "build-fuzz/artifacts/$t" -type f | wc -l)
    echo "$t: ${status:-no status} | corpus $(ls "build-fuzz/corpus/$t" | wc -l) files | artifacts $found"
done
