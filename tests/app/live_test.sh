#!/usr/bin/env bash
# Headless live monitoring in a network namespace of the test's own: a veth pair, the program on
# one end with a capture filter and the metrics endpoint, frames sent from the other end by
# frame_sender; the endpoint counts exactly the frames the filter passes, SIGTERM ends the run
# with status 0 and the host table follows. Exits 77 (skipped) where no namespace can be made.
# Usage: live_test.sh BUILD_DIR FRAME_SENDER
set -uo pipefail
build=$(cd "$1" && pwd)
sender=$2
limit=${WAIT_SECONDS:-60}

if [ "${LIVE_TEST_INSIDE:-}" != yes ]; then
  # A new network namespace (and, without root, a user namespace owning it); it ends with us.
  for how in "unshare --net" "unshare --user --map-root-user --net"; do
    if $how true 2>/dev/null; then
      LIVE_TEST_INSIDE=yes exec $how bash "$0" "$@"
    fi
  done
  echo "SKIP: no network namespace can be made here"
  exit 77
fi

work=$(mktemp -d)
trivalon_pid=""
cleanup() {
  if [ -n "$trivalon_pid" ]; then
    kill "$trivalon_pid" 2>/dev/null && wait "$trivalon_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
. "$(dirname "$0")/test_lib.sh"

# Only what the test sends: no IPv6 neighbour discovery on the new links.
sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 2>/dev/null
ip link set lo up || fail "cannot bring up loopback"
ip link add tv0 type veth peer name tv1 || {
  echo "SKIP: no veth pair can be made here"
  exit 77
}
ip link set tv0 up && ip link set tv1 up || fail "cannot bring up the veth pair"

mkdir -p "$work/run"
for f in protocol.pdl alarm.adl ethers manf cfdump.bin font.bin; do
  cp "$build/run/$f" "$work/run/" || fail "no $f in $build/run"
done

counted=02:00:00:00:00:0a
ignored=02:00:00:00:00:0b
(cd "$work/run" && exec "$build/trivalon" --settings "$work/run/settings.ini" --no-gui \
  --interface tv0 --filter "ether src $counted" --metrics 127.0.0.1:0 --dump hosts \
  >"$work/hosts.csv" 2>"$work/trivalon.err") &
trivalon_pid=$!

serving() {
  kill -0 "$trivalon_pid" 2>/dev/null || fail "trivalon ended: $(cat "$work/trivalon.err")"
  grep -q '^trivalon: metrics at ' "$work/trivalon.err"
}
wait_for "$limit" "metrics address from the program" serving
port=$(sed -n 's|^trivalon: metrics at http://127.0.0.1:\([0-9]*\)/metrics$|\1|p' "$work/trivalon.err")

# The adapter is open before the endpoint starts: every frame from now on reaches the capture.
"$sender" tv1 $counted ff:ff:ff:ff:ff:ff 100 64 || fail "frame_sender"
"$sender" tv1 $ignored ff:ff:ff:ff:ff:ff 50 64 || fail "frame_sender"
"$sender" tv1 $counted $ignored 20 200 || fail "frame_sender"

frames() {
  curl -sf "http://127.0.0.1:$port/metrics" | sed -n 's/^trivalon_segment_frames_total //p'
}
all_counted() { [ "$(frames)" = 120 ]; }
wait_for "$limit" "120 frames counted (now $(frames))" all_counted

kill -TERM "$trivalon_pid"
wait "$trivalon_pid"
status=$?
trivalon_pid=""
[ $status -eq 0 ] || fail "trivalon ended with $status after SIGTERM: $(cat "$work/trivalon.err")"

# The host table: the counted sender with its 120 frames of 100 x 64 + 20 x 200 bytes; the
# other address only as a destination.
row=$(grep -i "^$counted," "$work/hosts.csv") || fail "no row for $counted: $(cat "$work/hosts.csv")"
awk -F, '{ exit !($(NF - 1) == 120 && $(NF - 3) == 10400) }' <<<"$row" ||
  fail "$counted sent other figures: $row"
other=$(grep -i "^$ignored," "$work/hosts.csv") || fail "no row for $ignored (a destination)"
awk -F, '{ exit !($(NF - 1) == 0) }' <<<"$other" || fail "frames of $ignored were counted: $other"
echo "ok: 120 of 170 frames passed the filter and were counted live"
