#!/usr/bin/env bash
# With no display server the program prints the start-up failure, writes the
# same text to the crash log beside the executable and exits with status 1.
set -u
exe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/korvane-cosmos"
cp "$(dirname "$exe")/libwebgpu_wrapper.so" "$dir/"

env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" \
  "$dir/korvane-cosmos" >"$dir/out" 2>"$dir/err" </dev/null
status=$?

expected_log="Korvane Cosmos failed to start: event loop: neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set

A GPU with Vulkan (Linux/Windows) or DirectX 12 (Windows) support and up-to-date drivers is required.
"
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat "$dir/err"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
[ -f "$dir/korvane-cosmos-error.log" ] || fail "no crash log"
printf '%s' "$expected_log" | cmp -s - "$dir/korvane-cosmos-error.log" || fail "crash log differs"
printf '%s\n' "$expected_log" | cmp -s - "$dir/err" || fail "stderr differs"
[ ! -s "$dir/out" ] || fail "unexpected standard output"
# Nothing was touched: no settings file was written.
[ ! -e "$dir/config/korvane-cosmos/settings.cfg" ] || fail "settings were saved"

echo PASS
