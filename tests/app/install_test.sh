#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed program from another folder,
# as a user would: the host table, the user's data folder seeded and kept, a missing protocol
# file naming the places looked in, and the installed desktop entry, metadata, manual page and
# Debian package checked by Debian's own tools.
set -uo pipefail
build=$1
capture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; exit 1; }
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
run() {
  env -u TRIVALON_DATADIR XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    "$prefix/bin/trivalon" "$@"
}

run --read "$capture" --no-gui --fast --dump hosts > out.csv 2> err.txt
status=$?
[ $status -eq 0 ] || fail "headless replay ended with $status: $(cat err.txt)"
[ "$(head -1 out.csv)" = 'MAC Address,Host Name,Manufacturer,Total Bytes Sent,Bytes/Sec,Total Packets Sent,Packets/Sec' ] ||
  fail "no host table header: $(head -2 out.csv)"
[ "$(wc -l < out.csv)" -gt 2 ] || fail "no station rows"
grep -q ',VMware,' out.csv || fail "manufacturers not read from the installed defaults"

user=$work/data/trivalon
for f in alarm.adl cfdump.bin ethers; do
  [ -f "$user/$f" ] || fail "$f not seeded into the user's data folder"
done
for f in protocol.pdl manf font.bin; do
  [ ! -e "$user/$f" ] || fail "read-only $f copied into the user's data folder"
done
[ ! -e alarm.adl ] && [ ! -e cfdump.bin ] || fail "files written into the current directory"

# The user's own alarm survives the next run's exit rewrite.
line='Threshold network high 77 pkts "Edited by the user" OFF '
echo "$line" >> "$user/alarm.adl"
run --read "$capture" --no-gui --fast > /dev/null 2> err.txt || fail "second run: $(cat err.txt)"
grep -qxF "$line" "$user/alarm.adl" || fail "the edited alarm.adl lost the user's line"

# Without a protocol file anywhere, every place looked in is named.
rm "$prefix/share/trivalon/protocol.pdl"
run --read "$capture" --no-gui --fast > out.txt 2> err.txt
status=$?
[ $status -eq 255 ] || fail "missing protocol file ended with $status"
grep -qF "rarad: invalid pdl file" out.txt || fail "no invalid pdl line"
grep -qF "looked in ./protocol.pdl, $user/protocol.pdl, $prefix/share/trivalon/protocol.pdl" err.txt ||
  fail "the places looked in are not named: $(cat err.txt)"

[ "$(run --version)" = "Trivalon 1.3.2" ] || fail "--version: $(run --version)"
help=$(run --help)
grep -q -- '--snapshot MAP.png' <<< "$help" || fail "--help lists no --snapshot"

desktop-file-validate "$prefix/share/applications/trivalon.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.orvath.Trivalon.metainfo.xml" \
  > "$work/as.log" 2>&1 || { cat "$work/as.log"; fail "AppStream metadata"; }
manual=$(MANWIDTH=80 man -l "$prefix/share/man/man1/trivalon.1.gz" 2> "$work/man.err")
grep -q -- '--no-gui' <<< "$manual" || fail "manual page does not render: $(cat "$work/man.err")"
grep -q "^ExecStart=$prefix/bin/trivalon --no-gui$" "$prefix/lib/systemd/system/trivalon.service" ||
  fail "service unit does not start the installed program"
grep -q '^AmbientCapabilities=CAP_NET_RAW CAP_NET_ADMIN$' "$prefix/lib/systemd/system/trivalon.service" ||
  fail "service unit lacks the capture capabilities"

# The Debian package: its dependencies declared, and no lintian errors.
(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
if [ -n "$deb" ]; then
  # Whole outputs first: grep -q ending a pipe early would fail it under pipefail.
  info=$(dpkg-deb --info "$deb")
  contents=$(dpkg-deb --contents "$deb")
  grep -q '^ Depends: .*libpcap0.8.*libqt6widgets6' <<< "$info" || fail "package dependencies: $info"
  grep -q './usr/share/trivalon/protocol.pdl' <<< "$contents" || fail "package lacks the data files"
  lintian "$deb" > "$work/lintian.log" 2>&1
  if grep -q '^E:' "$work/lintian.log"; then cat "$work/lintian.log"; fail "lintian errors"; fi
else
  fail "no package made"
fi

if [ $failures -gt 0 ]; then echo "$failures failed"; exit 1; fi
echo "install: all checks passed"
