#!/usr/bin/env bash
# Scaling benchmark: captures of 2 000, 20 000 and 200 000 stations (2 000 000 frames each, one
# minute, made by the sample writer) replayed by trivalon --read FILE --no-gui --fast, next to
# tcpdump -r FILE -w /dev/null and darkstat -r FILE (a traffic accounting daemon, reading the
# file in the foreground and exiting at its end) on the same file in the same run. All are
# pinned to one core; each figure is the best of RUNS runs (default 3). Prints frames per second,
# CPU time, peak RSS and the memory per station and link beyond the program's fixed size (the
# peak RSS of a run on a two-station capture). darkstat must start as root (it changes root into
# a throwaway directory and drops to the user "nobody"); run as another user, its columns show
# "-".
# Usage: bench/scaling.sh BUILD_DIR [STATIONS...]   (default stations: 2000 20000 200000)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
if [[ ${#sizes[@]} -eq 0 ]]; then
    sizes=(2000 20000 200000)
fi
trivalon=$build/trivalon
writer=$build/tools/sample_writer
runs=${RUNS:-3}
frames=${FRAMES:-2000000}
out=$build/bench
mkdir -p "$out"

for f in "$trivalon" "$writer"; do
    if [[ ! -x $f ]]; then
        echo "scaling.sh: $f is missing; build first: cmake --build $build" >&2
        exit 2
    fi
done
for tool in tcpdump darkstat /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "scaling.sh: $tool is not installed (scripts/install-deps installs it)" >&2
        exit 2
    fi
done

pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "${BENCH_CPU:-0}")
fi

# The program reads its data files (protocol definitions, names) from its run directory.
cd "$build/run"

# measure COMMAND...: runs it $runs times; prints the smallest wall time, the smallest CPU time
# (user + system) in seconds, and the largest peak RSS in KiB.
measure() {
    local best_wall="" best_cpu="" peak=0 line wall user sys rss
    for ((i = 0; i < runs; i++)); do
        line=$(/usr/bin/time -f '%e %U %S %M' "${pin[@]}" "$@" 2>&1 >/dev/null | tail -1) || {
            echo "scaling.sh: failed: $*" >&2
            exit 1
        }
        read -r wall user sys rss <<<"$line"
        best_wall=$(awk -v a="$best_wall" -v b="$wall" 'BEGIN { print (a == "" || b < a) ? b : a }')
        best_cpu=$(awk -v a="$best_cpu" -v b="$user" -v c="$sys" \
            'BEGIN { t = b + c; print (a == "" || t < a) ? t : a }')
        peak=$((rss > peak ? rss : peak))
    done
    echo "$best_wall $best_cpu $peak"
}

# darkstat: no name look-ups, its web interface on loopback only, a host table large enough to
# keep every station of the capture (as Trivalon does), and an empty directory to change root
# into.
darkstat_root=$(mktemp -d)
trap 'rm -rf "$darkstat_root"' EXIT
chmod 755 "$darkstat_root"
darkstat_args=(--no-daemon --no-dns --no-promisc -b 127.0.0.1 -p "${DARKSTAT_PORT:-16677}"
    --chroot "$darkstat_root" --user nobody)

capture() { # stations frames file
    if [[ ! -s $3 ]]; then
        "$writer" --stations "$1" --frames "$2" --duration 60 --seed 42 --snaplen 128 --out "$3"
    fi
}

capture 2 1000 "$out/scale-2.pcap"
read -r _ _ fixed < <(measure "$trivalon" --read "$out/scale-2.pcap" --no-gui --fast)

echo "Replay of $frames frames, best of $runs, pinned to one core; fixed size $((fixed / 1024)) MiB"
printf '%9s %8s | %9s %8s %10s %9s %12s | %9s %8s | %9s %8s %9s | %6s %6s\n' stations links \
    trivalon cpu "frames/s" "peak MiB" "B/record" tcpdump cpu darkstat cpu "peak MiB" \
    /tcpd /dark
for n in "${sizes[@]}"; do
    file=$out/scale-$n-$frames.pcap
    capture "$n" "$frames" "$file"
    links=$("$trivalon" --read "$file" --no-gui --fast --dump links | awk 'NR > 1' | wc -l)
    read -r t_wall t_cpu t_rss < <(measure "$trivalon" --read "$file" --no-gui --fast)
    read -r d_wall d_cpu _ < <(measure tcpdump -r "$file" -w /dev/null)
    k_wall=- k_cpu=- k_rss=-
    if [[ $(id -u) -eq 0 ]]; then
        read -r k_wall k_cpu k_rss < <(measure darkstat "${darkstat_args[@]}" \
            --hosts-max $((n * 2 + 1000)) -r "$file")
    fi
    awk -v n="$n" -v l="$links" -v f="$frames" -v tw="$t_wall" -v tc="$t_cpu" -v rss="$t_rss" \
        -v fixed="$fixed" -v dw="$d_wall" -v dc="$d_cpu" -v kw="$k_wall" -v kc="$k_cpu" \
        -v krss="$k_rss" 'BEGIN {
        per = (rss - fixed) * 1024 / (n + l)
        printf "%9d %8d | %8.2fs %7.2fs %10.0f %9.0f %12.0f | %8.2fs %7.2fs | ",
            n, l, tw, tc, f / (tc > 0 ? tc : 0.001), rss / 1024, per, dw, dc
        if (kc == "-") printf "%9s %8s %9s | %5.1fx %6s\n", "-", "-", "-", tc / (dc > 0 ? dc : 0.001), "-"
        else printf "%8.2fs %7.2fs %9.0f | %5.1fx %5.2fx\n", kw, kc, krss / 1024,
            tc / (dc > 0 ? dc : 0.001), tc / (kc > 0 ? kc : 0.001)
    }'
done
echo "B/record: peak RSS beyond the fixed size, per station and link;"
echo "/tcpd, /dark: Trivalon's CPU time against tcpdump's and darkstat's."
