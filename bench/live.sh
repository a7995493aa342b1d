#!/usr/bin/env bash
# Live benchmark: a veth pair between two network namespaces this script makes; trivalon
# (headless) captures one end while bench/afpacket_send sends frames out of the other at the
# given rates, each run from a cold start (every station new). Prints frames sent, frames
# counted and the kernel's drop figure for each rate, then the same for tcpdump on the same
# interface. Needs root (namespaces, raw sockets). A benchmark, not a test.
# Usage: bench/live.sh BUILD_DIR [RATE...]   (frames per second; 0 sends as fast as it can)
#   FRAMES (default 2000000), STATIONS (default 20000), PEERS (destinations per station,
#   default 16; 0: any, nearly every frame a new link), RUNS (default 1), LENGTH (default 64)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
shift || true
rates=("$@")
if [[ ${#rates[@]} -eq 0 ]]; then
    rates=(250000 500000 1000000 0)
fi
frames=${FRAMES:-2000000}
stations=${STATIONS:-20000}
runs=${RUNS:-1}
length=${LENGTH:-64}
peers=${PEERS:-16}
trivalon=$build/trivalon
sender=$build/bench/afpacket_send
for f in "$trivalon" "$sender"; do
    if [[ ! -x $f ]]; then
        echo "live.sh: $f is missing; build with: cmake --build $build --target bench" >&2
        exit 2
    fi
done
if [[ $(id -u) -ne 0 ]]; then
    echo "live.sh: needs root (network namespaces and raw sockets)" >&2
    exit 2
fi

cap=trivalon-cap-$$
send=trivalon-send-$$
work=$(mktemp -d)
cleanup() {
    ip netns del "$cap" 2>/dev/null || true
    ip netns del "$send" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$cap"
ip netns add "$send"
for ns in "$cap" "$send"; do
    # No addresses and no IPv6: the only frames on the wire are the sender's.
    ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
done
ip link add veth-cap netns "$cap" type veth peer name veth-send netns "$send"
ip -n "$cap" link set veth-cap up
ip -n "$send" link set veth-send up
ip -n "$send" link set veth-send txqueuelen 10000

# The capture end is the one adapter of its namespace: "interface" 0.
printf '[General]\ninterface=0\n' >"$work/settings.ini"

pin_rx=(taskset -c "${RX_CPU:-2}")
pin_tx=(taskset -c "${TX_CPU:-4}")

# run_one TOOL RATE: prints "sent counted dropped seconds"
run_one() {
    local tool=$1 rate=$2 pid out sent secs counted dropped
    case $tool in
    trivalon)
        (cd "$build/run" && exec ip netns exec "$cap" "${pin_rx[@]}" "$trivalon" \
            --settings "$work/settings.ini" --no-gui --dump capture) >"$work/out" 2>"$work/err" &
        ;;
    tcpdump)
        ip netns exec "$cap" "${pin_rx[@]}" tcpdump -i veth-cap -n -w /dev/null >"$work/out" \
            2>"$work/err" &
        ;;
    esac
    pid=$!
    sleep 2 # the capture is open and reading
    read -r sent secs < <(ip netns exec "$send" "${pin_tx[@]}" "$sender" veth-send "$rate" \
        "$frames" "$stations" "$length" "$peers")
    sleep 2 # the last frames are read
    kill -TERM "$pid"
    wait "$pid" || true
    if [[ $tool == trivalon ]]; then
        IFS=, read -r _ counted dropped < <(awk -F, 'found { print; exit } /^Adapter,Frames,Dropped/ { found = 1 }' "$work/out")
    else
        counted=$(awk '/packets captured/ { print $1 }' "$work/err")
        dropped=$(awk '/dropped by kernel/ { print $1 }' "$work/err")
    fi
    echo "$sent ${counted:-?} ${dropped:-?} $secs"
}

printf '%-9s %10s %11s %10s %10s %8s %7s\n' tool "rate/s" "sent/s" sent counted dropped lost
for tool in trivalon tcpdump; do
    for rate in "${rates[@]}"; do
        for ((i = 0; i < runs; i++)); do
            read -r sent counted dropped secs < <(run_one "$tool" "$rate")
            awk -v t="$tool" -v r="$rate" -v s="$sent" -v c="$counted" -v d="$dropped" -v secs="$secs" 'BEGIN {
                printf "%-9s %10s %11.0f %10d %10s %8s %6.2f%%\n", t, r == 0 ? "unpaced" : r,
                    s / secs, s, c, d, c == "?" ? 0 : (s - c) * 100 / s
            }'
        done
    done
done
