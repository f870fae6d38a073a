#!/usr/bin/env bash
# A display that accepts the connection and never answers (an X server stopped by SIGSTOP, a
# TCP listener that never speaks, as a dead ssh -X tunnel) and a Qt platform named with no
# display (a text console, ssh): every mode ends within 10 s with one line on standard error
# and status 2.
# Usage: display-silent.sh PROGRAM SILENT-LISTENER [SECONDS]
# SECONDS (10 unless given) is the bound; a sanitizer build starts two to three times slower.
set -uo pipefail
program="$1"
listener="$2"
bound="${3:-10}"
root="$(mktemp -d)"
# shellcheck source=tests/desktop/sanitizer-findings.sh
source "$(dirname "$0")/sanitizer-findings.sh"
pids=()
cleanup() {
  local status=$?
  for p in "${pids[@]}"; do { kill -CONT "$p"; kill -KILL "$p"; wait "$p"; } 2>/dev/null; done
  rm -rf "$root"
  sanitizer_findings || status=1
  exit "$status"
}
trap cleanup EXIT
fail=0
H="$root/home"
mkdir -p "$H/config" "$H/state" "$H/data" "$H/cache" "$H/tmp" "$H/run"
chmod 700 "$H/run"

# An X server of its own, stopped once it is ready: it still accepts connections, in the kernel.
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$root/displayfd" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 400); do [ -s "$root/displayfd" ] && break; sleep 0.05; done
number="$(head -n 1 "$root/displayfd")"
[ -n "$number" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
kill -STOP "${pids[0]}"

# A TCP listener that never accepts: an X display n listens on port 6000 + n.
coproc silent { exec "$listener" --listen 0; }
pids+=($silent_PID)
read -r -t 30 ready _ port <&"${silent[0]}" || { echo "FAIL: the silent listener did not start"; exit 1; }
[ "$ready" = ready ] && [ "$port" -gt 6000 ] || { echo "FAIL: the silent listener said '$ready $port'"; exit 1; }

# Runs one mode; it must end within the bound with status 2 and one line on standard error alone.
check() {
  local what="$1"
  shift
  local begin end status=0
  begin="$(date +%s%N)"
  env HOME="$H" XDG_CONFIG_HOME="$H/config" XDG_STATE_HOME="$H/state" XDG_DATA_HOME="$H/data" \
    XDG_CACHE_HOME="$H/cache" TMPDIR="$H/tmp" XDG_RUNTIME_DIR="$H/run" \
    timeout -s KILL $((bound * 2)) "$@" >"$root/out" 2>"$root/err" </dev/null || status=$?
  end="$(date +%s%N)"
  local ms=$(( (end - begin) / 1000000 )) lines
  lines="$(wc -l <"$root/err")"
  echo "$what: status $status in $ms ms: $(head -c 300 "$root/err")"
  if [ "$status" -ne 2 ] || [ "$ms" -gt $((bound * 1000)) ] || [ "$lines" -ne 1 ] || [ -s "$root/out" ]; then
    echo "FAIL: $what: expected status 2 within $bound s and one line on standard error"
    cat "$root/out" "$root/err"
    fail=1
  fi
}

for mode in "" --meeting-recover --stay-awake-status --meeting-preflight --migrate-autostart; do
  args=("$program")
  [ -n "$mode" ] && args+=("$mode")
  check "stopped X server ${mode:-(plain start)}" env -u QT_QPA_PLATFORM DISPLAY=":$number" "${args[@]}"
  check "silent TCP display ${mode:-(plain start)}" env QT_QPA_PLATFORM=xcb DISPLAY="127.0.0.1:$((port - 6000))" "${args[@]}"
  # No compositor: Qt goes down the list to X11.
  check "stopped X server after wayland ${mode:-(plain start)}" env -u WAYLAND_DISPLAY QT_QPA_PLATFORM="wayland;xcb" \
    DISPLAY=":$number" "${args[@]}"
done
for platform in xcb wayland "wayland;xcb"; do
  check "QT_QPA_PLATFORM=$platform without a display" env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" "$program"
done
exit "$fail"
