#!/usr/bin/env bash
# What serving Prometheus metrics costs a replay: trivalon --read FILE --no-gui --fast with
# --metrics on and a scraper fetching /metrics every 100 ms, next to the same replay without it,
# best of three each, pinned to one core (the scraper runs elsewhere; the endpoint's thread shares
# the program's core).
# The capture is bench/scaling.sh's of 2 000 stations (made here when missing).
# Usage: bench/metrics.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
trivalon=$build/trivalon
writer=$build/tools/sample_writer
capture=$build/bench/scale-2000.pcap
runs=${RUNS:-3}

for f in "$trivalon" "$writer"; do
    if [[ ! -x $f ]]; then
        echo "metrics.sh: $f is missing; build first: cmake --build $build" >&2
        exit 2
    fi
done
if [[ ! -s $capture ]]; then
    mkdir -p "$build/bench"
    "$writer" --stations 2000 --frames 2000000 --duration 60 --seed 42 --snaplen 128 \
        --out "$capture"
fi
command -v curl >/dev/null || {
    echo "metrics.sh: curl is not installed (scripts/install-deps installs it)" >&2
    exit 2
}
pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "${BENCH_CPU:-0}")
fi

# once COMMAND...: runs it once; prints its wall time and CPU time (user + system), in seconds.
once() {
    local line wall user sys
    line=$({
        TIMEFORMAT='%R %U %S'
        time "${pin[@]}" "$@" >/dev/null 2>&1
    } 2>&1) || {
        echo "metrics.sh: failed: $*" >&2
        exit 1
    }
    read -r wall user sys <<<"$line"
    awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN { print w, u + s }'
}
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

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
# The two replays take turns, so a change in the machine's load falls on both alike.
plain_wall="" plain_cpu="" scraped_wall="" scraped_cpu=""
for ((i = 0; i < runs; i++)); do
    read -r wall cpu <<<"$(once "$trivalon" --read "$capture" --no-gui --fast)"
    plain_wall=$(smaller "$plain_wall" "$wall")
    plain_cpu=$(smaller "$plain_cpu" "$cpu")
    read -r wall cpu <<<"$(once "$trivalon" --read "$capture" --no-gui --fast \
        --metrics "127.0.0.1:$port")"
    scraped_wall=$(smaller "$scraped_wall" "$wall")
    scraped_cpu=$(smaller "$scraped_cpu" "$cpu")
done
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
