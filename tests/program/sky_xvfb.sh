#!/usr/bin/env bash
# With the default settings (no settings file: 1024 px faces at High quality),
# a software GPU takes minutes over the full sky. A coarse sky of every
# direction is shown within the first frames, before the tenth; the full sky
# is then drawn over frames behind it, and a SIGTERM meanwhile still ends the
# program with status 0 and the settings saved.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
start_xvfb

mkdir -p "$dir/config" "$dir/home"
HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" KORVANE_LOG="info,korvane_cosmos::render=debug" "$exe" 2>"$dir/err" &
app_pid=$!
"$probe" find "$title" >/dev/null || fail "window not found"

# The frames are counted by the renderer and named in its sky lines.
wait_for_log "coarse galaxy sky shown" 120
frame=$(grep -m 1 "coarse galaxy sky shown" "$dir/err" | sed -n 's/.*, frame \([0-9]*\)$/\1/p')
[ -n "$frame" ] || fail "the coarse sky's line names no frame"
[ "$frame" -lt 10 ] || fail "the coarse sky was shown only in frame $frame"
grep -q "galaxy sky complete" "$dir/err" && fail "a full sky was complete before the coarse one"

wait_for_log "galaxy sky begun: 1024 x 1024 faces at 128 steps" 30
kill -TERM "$app_pid"
wait_for_exit SIGTERM
[ "$status" -eq 0 ] || fail "SIGTERM during the full sky: exit status $status"
grep -q "galaxy sky complete" "$dir/err" && fail "the full sky was complete before the program ended"
cfg="$dir/config/korvane-cosmos/settings.cfg"
[ "$(head -n 1 "$cfg" 2>/dev/null)" = "# Korvane Cosmos settings" ] || fail "settings not saved"
grep -q "^cube_res = 1024$" "$cfg" || fail "the saved settings are not the defaults"
echo PASS
