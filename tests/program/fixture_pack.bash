# A small real-universe data pack for the whole-program tests: three stars
# 10 ly from the Sun along the equatorial axes (5000 K, absolute magnitude
# 5.0), the first named "Fixture Star" and the host of the planet "Fixture b",
# and the deep-sky object M 31. Its manifest lists every file with its size
# and SHA-256 digest.

# make_fixture_pack <folder>
make_fixture_pack() {
  local pack="$1" f files=""
  mkdir -p "$pack"
  u32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  local ten='\x00\x00\x20\x41' zero='\x00\x00\x00\x00'
  local record_tail='\x88\x13\x88\x13\x00\x00\x00\x00\x00\x00\x00\x00'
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
  for f in stars.bin names.bin exoplanets.json dso.json; do
    files="$files${files:+, }{\"path\": \"$f\", \"size\": $(stat -c %s "$pack/$f"), \"sha256\": \"$(sha256sum "$pack/$f" | cut -d ' ' -f 1)\"}"
  done
  printf '{"version": "2026.10.1", "files": [%s], "textures": {}}' "$files" >"$pack/manifest.json"
}
