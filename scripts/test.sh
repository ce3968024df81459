#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build (unit, GPU and
# whole-program tests), the unit tests again under ASan and UBSan, the tests
# of the threaded pieces under ThreadSanitizer, and a short run of each
# data-reader fuzz target.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
./scripts/setup.sh
./scripts/check_layers.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKC_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs" --target unit_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKC_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target kc_base_tests kc_sim_tests kc_render_tests kc_app_tests
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(Channel|Thread|SharedSlot|StarStreamer|WorkerPool|StreamedStars|StarCatalogueFile|StarIndex|TextureLoader|SeedChange|SearchWorker|SearchBoxFixture)\.'

./scripts/fuzz.sh 5
