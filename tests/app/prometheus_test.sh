#!/usr/bin/env bash
# A real Prometheus server scrapes the program's endpoint on loopback while a capture is replayed
# through a FIFO. The FIFO stays open after the last frame, so the figures hold still while
# Prometheus scrapes them; the segment's frames must equal the capture's frames that carry both
# addresses (12 bytes or more), and the per-station series must agree with the host table the
# program prints once the FIFO is closed. One scrape also passes promtool's checks.
# Usage: prometheus_test.sh BUILD_DIR CAPTURE
set -uo pipefail
export LC_ALL=C # join and sort agree on the order
build=$(cd "$1" && pwd)
capture=$2
limit=${WAIT_SECONDS:-60}

work=$(mktemp -d)
trivalon_pid=""
prometheus_pid=""
writer_pid=""
cleanup() {
  exec 3>&- 2>/dev/null
  for pid in $writer_pid $trivalon_pid $prometheus_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
. "$(dirname "$0")/test_lib.sh"

for tool in prometheus promtool curl tshark; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
done
[ -r "$capture" ] || fail "no capture $capture"

# The program in its own run folder, with its own settings.
mkdir -p "$work/run"
for f in protocol.pdl alarm.adl ethers manf cfdump.bin font.bin; do
  cp "$build/run/$f" "$work/run/" || fail "no $f in $build/run"
done

# Frames too short for both addresses are not counted; count the rest independently.
expected=$(tshark -r "$capture" -Y 'frame.cap_len >= 12' 2>/dev/null | wc -l)
[ "$expected" -gt 0 ] || fail "tshark counts no frames in $capture"

fifo=$work/capture.fifo
mkfifo "$fifo" || fail "mkfifo"
(cd "$work/run" && exec "$build/trivalon" --settings "$work/run/settings.ini" --no-gui --fast \
  --read "$fifo" --metrics 127.0.0.1:0 --dump hosts >"$work/hosts.csv" 2>"$work/trivalon.err") &
trivalon_pid=$!
# Opened for reading and writing, the FIFO needs no reader to open, so a program that failed to
# start cannot hold the test up; the write end stays open until the figures have been compared.
exec 3<>"$fifo"
cat "$capture" >&3 &
writer_pid=$!
written() { ! kill -0 "$writer_pid" 2>/dev/null || ! kill -0 "$trivalon_pid" 2>/dev/null; }
wait_for "$limit" "end of writing into the FIFO" written
kill -0 "$trivalon_pid" 2>/dev/null || fail "trivalon ended early: $(cat "$work/trivalon.err")"
wait "$writer_pid" || fail "cannot write the capture into the FIFO"
writer_pid=""

port_printed() { grep -q '^trivalon: metrics at http://127.0.0.1:[0-9]*/metrics$' "$work/trivalon.err"; }
wait_for "$limit" "metrics address from the program: $(cat "$work/trivalon.err")" port_printed
port=$(sed -n 's|^trivalon: metrics at http://127.0.0.1:\([0-9]*\)/metrics$|\1|p' "$work/trivalon.err")
endpoint=127.0.0.1:$port

curl -sf "http://$endpoint/metrics" >"$work/scrape.txt" || fail "cannot fetch http://$endpoint/metrics"
promtool check metrics <"$work/scrape.txt" >"$work/promtool.log" 2>&1 ||
  fail "promtool check metrics: $(cat "$work/promtool.log")"

cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: trivalon
    static_configs:
      - targets: ['$endpoint']
EOF

# A free port for Prometheus: random ones until a server starts and says it is ready.
prometheus_ready() {
  curl -sf "http://127.0.0.1:$prometheus_port/-/ready" >/dev/null && return 0
  kill -0 "$prometheus_pid" 2>/dev/null || return 0 # ended: try another port
  return 1
}
started=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  prometheus_port=$((20000 + RANDOM % 40000))
  rm -rf "$work/tsdb"
  prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
    --web.listen-address="127.0.0.1:$prometheus_port" >"$work/prometheus.log" 2>&1 3>&- &
  prometheus_pid=$!
  wait_for "$limit" "Prometheus start: $(tail -5 "$work/prometheus.log")" prometheus_ready
  if kill -0 "$prometheus_pid" 2>/dev/null; then
    started=yes
    break
  fi
  wait "$prometheus_pid" 2>/dev/null
  prometheus_pid=""
done
[ -n "$started" ] || fail "Prometheus did not start: $(tail -5 "$work/prometheus.log")"
api=http://127.0.0.1:$prometheus_port/api/v1/query

# query EXPR: the instant query's result as promtool prints it, one series a line.
query() { promtool query instant "http://127.0.0.1:$prometheus_port" "$1" 2>>"$work/query.err"; }

# Two scrapes holding the final figure (raw samples of the last minute, oldest first).
final_scrapes() {
  local n
  n=$(curl -sf --get "$api" --data-urlencode 'query=trivalon_segment_frames_total[1m]' |
    grep -o "\"$expected\"\]" | wc -l)
  [ "$n" -ge 2 ]
}
wait_for "$limit" "two scrapes with $expected frames: $(query trivalon_segment_frames_total)" final_scrapes

frames=$(query 'trivalon_segment_frames_total' | sed -n 's/.*=> \([0-9]*\) @.*/\1/p')
[ "$frames" = "$expected" ] || fail "trivalon_segment_frames_total is '$frames', expected $expected"
up=$(query "up{job=\"trivalon\",instance=\"$endpoint\"}")
grep -q '=> 1 @' <<< "$up" || fail "target not up: $up"

# Per-station series as "MAC FRAMES BYTES" lines.
series() {
  query "$1" | sed -n 's/.*mac="\([^"]*\)".*=> \([0-9]*\) @.*/\1 \2/p' | sort
}
join <(series trivalon_station_sent_frames_total) <(series trivalon_station_sent_bytes_total) \
  >"$work/stations.prom"

# Closing the FIFO ends the replay; the program then prints its host table.
exec 3>&-
wait "$trivalon_pid"
status=$?
trivalon_pid=""
[ $status -eq 0 ] || fail "trivalon ended with $status: $(cat "$work/trivalon.err")"
# MAC, frames and bytes sent of every station that sent (counted from the right: names may
# hold commas).
awk -F, 'NR > 1 && $(NF - 1) > 0 { print $1, $(NF - 1), $(NF - 3) }' "$work/hosts.csv" |
  sort >"$work/stations.csv"

sent=$(wc -l <"$work/stations.csv")
shown=$(wc -l <"$work/stations.prom")
top=100
[ "$shown" -eq $((sent < top ? sent : top)) ] ||
  fail "$shown station series for $sent sending stations (at most $top)"
[ "$shown" -gt 0 ] || fail "no station series"
missing=$(join -v1 "$work/stations.prom" "$work/stations.csv")
[ -z "$missing" ] || fail "station series not in the host table: $missing"
differ=$(join "$work/stations.prom" "$work/stations.csv" | awk '$2 != $4 || $3 != $5')
[ -z "$differ" ] || fail "series and host table differ (mac, frames, bytes, frames, bytes): $differ"
# The series are the busiest senders by bytes.
least=$(awk '{ print $3 }' "$work/stations.prom" | sort -n | head -1)
busier=$(join -v2 "$work/stations.prom" "$work/stations.csv" | awk -v l="$least" '$3 > l' | head -3)
[ -z "$busier" ] || fail "stations busier than the series shown are left out: $busier"
total=$(awk '{ n += $2 } END { print n }' "$work/stations.csv")
[ "$total" = "$expected" ] || fail "host table counts $total frames, expected $expected"
echo "ok: $expected frames, $shown station series agree with the host table"
