#!/usr/bin/env bash
# Builds the fuzz targets of the data-pack readers with clang and libFuzzer in
# build-fuzz/ and runs each for a bounded time (seconds, default 5) over its
# seed corpus of valid files. New inputs go to a scratch folder, so the seed
# corpus stays as committed. A longer run by hand: scripts/fuzz.sh 600
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
seconds=${1:-5}

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKC_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in manifest stars names exoplanets dso; do
  mkdir -p "$scratch/$name"
  echo "fuzzing the $name reader for ${seconds}s"
  "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=0 \
    "$scratch/$name" "fuzz/corpus/$name"
done
