#!/usr/bin/env bash
# Whole-program replay benchmark: trivalon --read big.pcap --no-gui --fast, best of three, next
# to tcpdump reading and writing the same file in the same run. Both are pinned to one core.
# Wall time is what a user waits; CPU time (user + system) is the one core's work and is the
# steadier figure on a shared machine.
# Usage: bench/replay.sh BUILD_DIR   (the file is made by `cmake --build BUILD_DIR --target bench`)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-build}" && pwd)
trivalon=$build/trivalon
capture=$build/bench/big.pcap
# The program reads its data files (protocol definitions, names) from its run directory.
cd "$build/run"
runs=${RUNS:-3}
prog=replay.sh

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

# Trivalon runs in its run directory, where its data files are (protocol definitions ...).
cd "$build/run"

source "$here/lib.sh"

# The frame count, from trivalon's own host table: every frame is counted once, for its sender.
if ! hosts=$("$trivalon" --read "$capture" --no-gui --fast --dump hosts); then
    echo "replay.sh: $trivalon --read $capture --no-gui --fast failed (run in $build/run)" >&2
    exit 1
fi
frames=$(awk -F, 'NR > 1 { n += $6 } END { print n }' <<<"$hosts")
stations=$(awk 'END { print NR - 1 }' <<<"$hosts")
size=$(du -m "$capture" | cut -f1)

read -r trivalon_wall trivalon_cpu <<<"$(best_of "$trivalon" --read "$capture" --no-gui --fast)"
read -r tcpdump_wall tcpdump_cpu <<<"$(best_of tcpdump -r "$capture" -w /dev/null)"

rate() { awk -v n="$frames" -v s="$1" 'BEGIN { printf "%.2f", n / s / 1e6 }'; }
cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)

echo "capture:  $capture ($frames frames, $stations addresses incl. group addresses, $size MB)"
echo "machine:  ${cpu:-unknown CPU}, $(nproc) cores; ${pin[*]:-not pinned}; best of $runs"
printf "%-38s %8s %8s %12s %12s\n" "" "wall s" "CPU s" "Mframes/s" "Mframes/s"
printf "%-38s %8s %8s %12s %12s\n" "" "" "" "(wall)" "(CPU)"
printf "%-38s %8s %8s %12s %12s\n" "trivalon --read FILE --no-gui --fast" "$trivalon_wall" \
    "$trivalon_cpu" "$(rate "$trivalon_wall")" "$(rate "$trivalon_cpu")"
printf "%-38s %8s %8s %12s %12s\n" "tcpdump -r FILE -w /dev/null" "$tcpdump_wall" \
    "$tcpdump_cpu" "$(rate "$tcpdump_wall")" "$(rate "$tcpdump_cpu")"
