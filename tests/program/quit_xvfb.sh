#!/usr/bin/env bash
# With the default settings (no settings file: the largest default sky at High
# quality), the first sky takes a software GPU many frames. A quit request
# while it is still being drawn, SIGTERM or a close request through the
# window, ends the program before the sky is complete, with status 0 and the
# settings saved.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
start_xvfb

# No settings file at all; the log shows when the sky begins and completes.
start_with_defaults() {
  rm -rf "$dir/config" "$dir/home"
  mkdir -p "$dir/config" "$dir/home"
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" KORVANE_LOG="info,korvane_cosmos::render=debug" "$exe" 2>"$dir/err" &
  app_pid=$!
  "$probe" find "$title" >/dev/null || fail "window not found"
  for _ in $(seq 1 300); do
    grep -q "galaxy sky begun" "$dir/err" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "program ended early"
    sleep 0.1
  done
  fail "the sky was not begun within 30 s"
}

check_ended_during_first_sky() {
  [ "$status" -eq 0 ] || fail "$1: exit status $status"
  grep -q "galaxy sky complete" "$dir/err" && fail "$1: the first sky was complete before the program ended"
  cfg="$dir/config/korvane-cosmos/settings.cfg"
  [ "$(head -n 1 "$cfg" 2>/dev/null)" = "# Korvane Cosmos settings" ] || fail "$1: settings not saved"
  grep -q "^cube_res = 1024$" "$cfg" || fail "$1: the saved settings are not the defaults"
  grep -q "^galaxy_quality = 2$" "$cfg" || fail "$1: the saved settings are not the defaults"
}

start_with_defaults
kill -TERM "$app_pid"
wait_for_exit SIGTERM
check_ended_during_first_sky SIGTERM

start_with_defaults
"$probe" close "$title" || fail "close failed"
wait_for_exit "close request"
check_ended_during_first_sky "close request"
echo PASS
