#!/usr/bin/env bash
# Inside scripts/desktop-session: an orderly quit (SIGTERM) ends the program with status 0; then
# the X server goes away under the running program, which must end with status 1 and its line
# in the log, not die in its exit handlers.
# Usage: display-lost.sh PROGRAM
set -uo pipefail
program="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail=0

# Starts the program in a fresh home of its own and waits (bounded polls) until the tap is in
# place; sets H, log and pid.
start() {
  H="$root/$1"
  mkdir -p "$H/config/Murmelo" "$H/state" "$H/data" "$H/cache" "$H/tmp"
  echo '{}' >"$H/config/Murmelo/defaults.json"
  log="$H/state/Murmelo/murmelo.log"
  # A first run fetches the first voice model: here from a port nobody serves.
  HOME="$H" XDG_CONFIG_HOME="$H/config" XDG_STATE_HOME="$H/state" XDG_DATA_HOME="$H/data" \
    XDG_CACHE_HOME="$H/cache" TMPDIR="$H/tmp" QT_QPA_PLATFORM=xcb MURMELO_MODEL_MIRROR=http://127.0.0.1:1 \
    "$program" >"$H/out.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 1200); do
    grep -q "event-tap установлен" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "event-tap установлен" "$log" 2>/dev/null || { echo "FAIL: the program did not start"; cat "$H/out.log"; exit 1; }
}

# The program's end: its status against the one expected, and its output when it differs.
ended() {
  local expected="$1" status=0
  wait "$pid" || status=$?
  echo "$2: exit status $status"
  [ "$status" -eq "$expected" ] || { echo "FAIL: $2: expected exit status $expected"; fail=1; }
  if grep -q "⚰ Murmelo умер" "$log"; then echo "FAIL: $2: the program died"; fail=1; fi
}

start quit
kill -TERM "$pid"
ended 0 "orderly quit"
if grep -q "X-сервер пропал" "$log"; then echo "FAIL: an orderly quit read as a lost display"; fail=1; fi
[ "$fail" -eq 0 ] || { cat "$H/out.log"; tail -n 20 "$log"; }

start lost
kill "$MURMELO_X_SERVER_PID"
ended 1 "display lost"
grep -q "⚰ Murmelo вышел: X-сервер пропал" "$log" || { echo "FAIL: no line for the lost display"; fail=1; }
grep -q "выход: X-сервер пропал — дописываю несохранённое" "$log" || { echo "FAIL: nothing written before the end"; fail=1; }
if [ "$fail" -ne 0 ]; then
  echo "--- the program's output"; cat "$H/out.log"
  echo "--- the log's end"; tail -n 20 "$log"
fi
exit $fail
