# The release site of the update-test build (update_test_program, whose feed
# is https://127.0.0.1:$KC_UPDATE_TEST_PORT/latest.json and which trusts the
# test CA in $KC_UPDATE_TEST_PKI): a static HTTPS server over $site that logs
# every request to $dir/requests, and a copy of that program installed in a
# folder of its own, so that an update replaces the copy and not the build's.
# The sourcing script sets $bin, the build's bin folder, first.

port="${KC_UPDATE_TEST_PORT:?}"
pki="${KC_UPDATE_TEST_PKI:?}"
site="$dir/site"
installed="$dir/install/korvane-cosmos"
mkdir -p "$site" "$dir/install"
cp "$bin/update_test_program" "$installed"
ln -s "$bin/libwebgpu_wrapper.so" "$dir/install/libwebgpu_wrapper.so"

# Starts the server. Its port is fixed in the test build, so while another
# test run holds it this one waits, for up to 90 s.
start_release_site() {
  local pid status
  for _ in $(seq 1 90); do
    "$bin/https_file_server" "$pki/server.pem" "$pki/server.key" "$port" "$site" "$dir/requests" \
      >"$dir/server.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      grep -qx ready "$dir/server.out" 2>/dev/null && also_kill+=("$pid") && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && also_kill+=("$pid") && fail "the release server is not ready"
    wait "$pid"
    status=$?
    [ "$status" -eq 3 ] || fail "the release server did not start: $(cat "$dir/server.out")"
    sleep 1
  done
  fail "port $port stayed taken: $(cat "$dir/server.out")"
}

# Waits up to a minute for the server to log the request line $1.
wait_for_request() {
  for _ in $(seq 1 600); do
    grep -qx "$1" "$dir/requests" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the server saw no \"$1\"; it saw: $(cat "$dir/requests" 2>/dev/null)"
}
