#!/usr/bin/env bash
# Inside scripts/desktop-session: the X server goes away under the running program, which must
# end with status 1 and its line in the log, not die in its exit handlers.
# Usage: display-lost.sh PROGRAM
set -uo pipefail
program="$1"
H="$(mktemp -d)"
trap 'rm -rf "$H"' EXIT
mkdir -p "$H/config/Murmelo" "$H/state" "$H/data" "$H/cache" "$H/tmp"
echo '{}' >"$H/config/Murmelo/defaults.json"
log="$H/state/Murmelo/murmelo.log"
HOME="$H" XDG_CONFIG_HOME="$H/config" XDG_STATE_HOME="$H/state" XDG_DATA_HOME="$H/data" \
  XDG_CACHE_HOME="$H/cache" TMPDIR="$H/tmp" QT_QPA_PLATFORM=xcb "$program" >"$H/out.log" 2>&1 &
pid=$!
# Polls, bounded: the start-up has put the tap in place (a loaded machine may take a while).
for _ in $(seq 1 1200); do
  grep -q "event-tap установлен" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
grep -q "event-tap установлен" "$log" 2>/dev/null || { echo "FAIL: the program did not start"; cat "$H/out.log"; exit 1; }
kill "$MURMELO_X_SERVER_PID"
status=0
wait "$pid" || status=$?
echo "exit status $status"
fail=0
[ "$status" -eq 1 ] || { echo "FAIL: expected exit status 1"; fail=1; }
grep -q "⚰ Murmelo вышел: X-сервер пропал" "$log" || { echo "FAIL: no line for the lost display"; fail=1; }
if grep -q "⚰ Murmelo умер" "$log"; then echo "FAIL: the program died"; fail=1; fi
if [ "$fail" -ne 0 ]; then
  echo "--- the program's output"; cat "$H/out.log"
  echo "--- the log's end"; tail -n 20 "$log"
fi
exit $fail
