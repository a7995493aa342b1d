#!/usr/bin/env bash
# Start-up to the first captured frame and exit: trivalon --no-gui --read FILE --fast on a
# capture of one frame (the run ends right after its first cycle), best of five, next to
# tcpdump reading the same file; then the windowed program's exit, from Quit to the last
# thread stopped (bench/exit_bench, offscreen), on a replay waiting 30 s for its next frame.
# Usage: bench/startup.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
trivalon=$build/trivalon
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program reads and writes back its data files in its folder: a copy of the run directory.
for f in protocol.pdl alarm.adl ethers manf cfdump.bin font.bin; do
    cp "$build/run/$f" "$work/" 2>/dev/null || true
done
cd "$work"

# Two frames 30 s apart; the first alone makes the one-frame capture.
python3 - "$work" <<'PY'
import struct, sys
def record(t):
    frame = bytes.fromhex("020000000002" "020000000001" "0800") + bytes(46)
    return struct.pack("<IIII", t, 0, len(frame), len(frame)) + frame
header = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1)
open(sys.argv[1] + "/one.pcap", "wb").write(header + record(1000))
open(sys.argv[1] + "/gap.pcap", "wb").write(header + record(1000) + record(1030))
PY

best_ms() {
    local best="" t0 t1 ms
    for ((i = 0; i < 5; i++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        ms=$(((t1 - t0) / 1000000))
        if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
    done
    echo "$best"
}

echo "start-up to the first frame and exit (best of 5):"
echo "  trivalon --no-gui --read one.pcap --fast  $(best_ms "$trivalon" --settings \
    "$work/settings.ini" --no-gui --read "$work/one.pcap" --fast) ms"
if command -v tcpdump >/dev/null; then
    echo "  tcpdump -r one.pcap                        $(best_ms tcpdump -r "$work/one.pcap") ms"
fi
echo "windowed exit on a replay waiting for its next frame:"
"$build/bench/exit_bench" "$work" "$work/gap.pcap" 2>/dev/null | grep -v '^quit at'
