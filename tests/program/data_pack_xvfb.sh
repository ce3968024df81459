#!/usr/bin/env bash
# Under Xvfb with a small data pack under KORVANE_DATA, the program chooses the
# pack, loads its stars, names, exoplanets and deep-sky objects on the loader
# thread without a warning, and keeps running.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"

pack="$dir/pack"
mkdir -p "$pack"
u32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
# Three stars 10 ly from the Sun along the equatorial axes, 5000 K, absolute
# magnitude 5.0; the first named, the second a planet host.
ten='\x00\x00\x20\x41' zero='\x00\x00\x00\x00'
record_tail='\x88\x13\x88\x13\x00\x00\x00\x00\x00\x00\x00\x00'
{
  printf 'KCST'; u32 1; u32 3; u32 24
  printf "$ten$zero$zero$record_tail"
  printf "$zero$ten$zero$record_tail"
  printf "$zero$zero$ten$record_tail"
} >"$pack/stars.bin"
{
  printf 'KCNM'; u32 1; u32 1
  u32 0; printf '\x01\x0cFixture Star'
} >"$pack/names.bin"
printf '{"systems": [{"star": 1, "mass": 0.9, "planets": [{"name": "Fixture b", "a": 0.5, "p": 120}]}]}' \
  >"$pack/exoplanets.json"
printf '{"objects": [{"ra": 10.68, "de": 41.27, "d": 2500000, "a": 190, "b": 60, "pa": 35, "n": ["M 31"], "k": 0, "v": 3.4, "h": "SA(s)b"}]}' \
  >"$pack/dso.json"
files=""
for f in stars.bin names.bin exoplanets.json dso.json; do
  files="$files${files:+, }{\"path\": \"$f\", \"size\": $(stat -c %s "$pack/$f")}"
done
printf '{"version": "2026.10.1", "files": [%s], "textures": {}}' "$files" >"$pack/manifest.json"
export KORVANE_DATA="$pack"

start_xvfb
start_program
sleep 4
kill -0 "$app_pid" 2>/dev/null || fail "program ended early"
grep -q "Data pack 2026.10.1 at $pack\$" "$dir/err" || fail "no data pack line in the log"
grep -q "3 real stars loaded in " "$dir/err" || fail "no star catalogue line in the log"
if grep -q "star catalogue:\|exoplanets:\|deep-sky objects:" "$dir/err"; then fail "a catalogue failed to load"; fi
"$probe" grab "$title" "$dir/a.ppm" || fail "grab failed"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
