#!/usr/bin/env bash
# What serving Prometheus metrics costs a replay: trivalon --read big.pcap --no-gui --fast with
# --metrics on and a scraper fetching /metrics every 100 ms, next to the same replay without it,
# best of three each, pinned to one core (the scraper runs elsewhere; the endpoint's thread shares
# the program's core).
# Usage: bench/metrics.sh BUILD_DIR   (the file is made by `cmake --build BUILD_DIR --target bench`)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-build}" && pwd)
trivalon=$build/trivalon
capture=$build/bench/big.pcap
runs=${RUNS:-3}
prog=metrics.sh

for f in "$trivalon" "$capture"; do
    if [[ ! -e $f ]]; then
        echo "metrics.sh: $f is missing; run: cmake --build $build --target bench" >&2
        exit 2
    fi
done
command -v curl >/dev/null || {
    echo "metrics.sh: curl is not installed (scripts/install-deps installs it)" >&2
    exit 2
}
source "$here/lib.sh"

work=$(mktemp -d)
scraper=""
cleanup() {
    if [[ -n $scraper ]]; then
        kill "$scraper" 2>/dev/null || true
        wait "$scraper" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A port nobody listens on now (the replays bind it one after the other).
port=""
for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
        port=$p
        break
    fi
done
[[ -n $port ]] || {
    echo "metrics.sh: no free port found" >&2
    exit 2
}

# The program reads its data files (protocol definitions, names) from its run directory.
cd "$build/run"

read -r plain_wall plain_cpu <<<"$(best_of "$trivalon" --read "$capture" --no-gui --fast)"

# Every 100 ms, whether a replay is running or not; successful scrapes are counted.
(
    n=0
    while :; do
        if curl -sf -o /dev/null "http://127.0.0.1:$port/metrics"; then
            n=$((n + 1))
            echo "$n" >"$work/scrapes"
        fi
        sleep 0.1
    done
) &
scraper=$!
read -r scraped_wall scraped_cpu <<<"$(best_of "$trivalon" --read "$capture" --no-gui --fast \
    --metrics "127.0.0.1:$port")"
scrapes=$(cat "$work/scrapes" 2>/dev/null || echo 0)

# The steadier figure: the program's CPU time per scrape, the whole capture's figures held still
# by a FIFO that stays open after the last frame.
kill "$scraper" 2>/dev/null || true
wait "$scraper" 2>/dev/null || true
scraper=""
mkfifo "$work/fifo"
"${pin[@]}" "$trivalon" --read "$work/fifo" --no-gui --fast --metrics "127.0.0.1:$port" \
    >/dev/null 2>"$work/err" &
held=$!
exec 3<>"$work/fifo"
cat "$capture" >&3
for _ in $(seq 1 600); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/metrics" && break
    sleep 0.1
done
ticks() { awk '{ print $14 + $15 }' "/proc/$held/stat"; }
before=$(ticks)
for _ in $(seq 1 200); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/metrics"
done
after=$(ticks)
exec 3>&-
wait "$held" || true
per_scrape=$(awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.2f", t / hz / 200 * 1000 }')

frames=$(capinfos -c -M "$capture" 2>/dev/null | awk -F': *' '/Number of packets/ { print $2 }')
cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "capture:  $capture (${frames:-?} frames)"
echo "machine:  ${cpu:-unknown CPU}, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg);" \
    "${pin[*]:-not pinned}; best of $runs"
echo "scraper:  curl every 100 ms, $scrapes successful scrapes during the $runs scraped runs"
printf "%-52s %8s %8s\n" "" "wall s" "CPU s"
printf "%-52s %8s %8s\n" "trivalon --read FILE --no-gui --fast" "$plain_wall" "$plain_cpu"
printf "%-52s %8s %8s\n" "the same with --metrics, scraped every 100 ms" "$scraped_wall" \
    "$scraped_cpu"
printf "%-52s %8s %8s\n" "ratio (scraped / plain)" "$(ratio "$scraped_wall" "$plain_wall")" \
    "$(ratio "$scraped_cpu" "$plain_cpu")"
echo "CPU time per scrape of the whole capture's figures: $per_scrape ms (200 scrapes)"
