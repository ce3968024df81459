#!/usr/bin/env bash
# Each layer includes only from the layers below it:
# base < sim and data < render (independent of sim) < ui < app.
# The per-layer build targets enforce this too; this check names the line.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

status=0
check() {  # check <folders> <forbidden include prefixes>
  local folders=$1 forbidden=$2 hits
  hits=$(grep -rnE "#include \"(${forbidden})/" ${folders} || true)
  if [[ -n "$hits" ]]; then
    echo "layer violation (${folders} must not include ${forbidden}):"
    echo "$hits"
    status=1
  fi
}
check "src/base tests/base" "sim|data|render|ui|app"
check "src/sim src/data tests/sim tests/data" "render|ui|app"
check "src/render tests/render" "sim|data|ui|app"
check "src/ui tests/ui" "app"
exit $status
