#!/usr/bin/env bash
# Whole-program replay benchmark: trivalon --read big.pcap --no-gui --fast, best of three, next
# to tcpdump reading and writing the same file in the same run. Both are pinned to one core.
# Usage: bench/replay.sh BUILD_DIR   (the file is made by `cmake --build BUILD_DIR --target bench`)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
trivalon=$build/trivalon
capture=$build/bench/big.pcap
# The program reads its data files (protocol definitions, names) from its run directory.
cd "$build/run"
runs=${RUNS:-3}

for f in "$trivalon" "$capture"; do
    if [[ ! -e $f ]]; then
        echo "replay.sh: $f is missing; run: cmake --build $build --target bench" >&2
        exit 2
    fi
done
if ! command -v tcpdump >/dev/null; then
    echo "replay.sh: tcpdump is not installed (scripts/install-deps installs it)" >&2
    exit 2
fi

pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "${BENCH_CPU:-0}")
fi

now_ns() { date +%s%N; }

# best_of COMMAND...: runs it $runs times and prints the shortest wall time in seconds.
best_of() {
    local best="" start end t
    for ((i = 0; i < runs; i++)); do
        start=$(now_ns)
        "${pin[@]}" "$@" >/dev/null 2>&1 || {
            echo "replay.sh: failed: $*" >&2
            exit 1
        }
        end=$(now_ns)
        t=$((end - start))
        if [[ -z $best || $t -lt $best ]]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# The frame count, from trivalon's own host table: every frame is counted once, for its sender.
frames=$("$trivalon" --read "$capture" --no-gui --fast --dump hosts |
    awk -F, 'NR > 1 { n += $6 } END { print n }')
stations=$("$trivalon" --read "$capture" --no-gui --fast --dump hosts | awk 'END { print NR - 1 }')
size=$(du -m "$capture" | cut -f1)

trivalon_s=$(best_of "$trivalon" --read "$capture" --no-gui --fast)
tcpdump_s=$(best_of tcpdump -r "$capture" -w /dev/null)

rate() { awk -v n="$frames" -v s="$1" 'BEGIN { printf "%.2f", n / s / 1e6 }'; }
cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)

echo "capture:  $capture ($frames frames, $stations stations incl. group addresses, $size MB)"
echo "machine:  ${cpu:-unknown CPU}, $(nproc) cores; ${pin[*]:-not pinned}; best of $runs"
printf "%-44s %8s s  %6s million frames/s\n" "trivalon --read FILE --no-gui --fast" \
    "$trivalon_s" "$(rate "$trivalon_s")"
printf "%-44s %8s s  %6s million frames/s\n" "tcpdump -r FILE -w /dev/null" \
    "$tcpdump_s" "$(rate "$tcpdump_s")"
