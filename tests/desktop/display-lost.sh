#!/usr/bin/env bash
# Inside scripts/desktop-session: an orderly quit (SIGTERM) ends the program with status 0; then
# the X server goes away under the running program, which must end with status 1 and its line
# in the log, not die in its exit handlers. A meeting (started by a double press of right Ctrl,
# the far side playing, the owner speaking) loses its display 8 s in, once to another client
# killing the program's connection and once with the X server: the meeting is finished as a
# stop finishes it, its meta's length within 0.5 s of the audio and no lock left.
# Usage: display-lost.sh PROGRAM
set -uo pipefail
program="$1"
root="$(mktemp -d)"
# shellcheck source=tests/desktop/sanitizer-findings.sh
source "$(dirname "$0")/sanitizer-findings.sh"
finish() {
  local status=$?
  rm -rf "$root"
  sanitizer_findings || status=1
  exit "$status"
}
trap finish EXIT
fail=0

# Starts the program in a fresh home of its own and waits (bounded polls) until the tap is in
# place; sets H, log and pid.
start() {
  H="$root/$1"
  mkdir -p "$H/config/Murmelo" "$H/state" "$H/data" "$H/cache" "$H/tmp"
  echo "${2:-{\}}" >"$H/config/Murmelo/defaults.json"
  # A recognition model on disk (its content does not matter here): a double press records.
  if [ -n "${3:-}" ]; then mkdir -p "$H/.whisper-models"; printf m >"$H/.whisper-models/ggml-large-v3-turbo-q5_0.bin"; fi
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

# The lost display's lines in the log.
lostLines() {
  grep -q "⚰ Murmelo вышел: X-сервер пропал" "$log" || { echo "FAIL: no line for the lost display"; fail=1; }
  grep -q "выход: X-сервер пропал — дописываю несохранённое" "$log" || { echo "FAIL: nothing written before the end"; fail=1; }
}

start quit
kill -TERM "$pid"
ended 0 "orderly quit"
if grep -q "X-сервер пропал" "$log"; then echo "FAIL: an orderly quit read as a lost display"; fail=1; fi
[ "$fail" -eq 0 ] || { cat "$H/out.log"; tail -n 20 "$log"; }

# A meeting whose display goes 8 s in: "client" breaks only the program's own connection (another
# client kills it, the server stays), "server" ends the X server. Either way the meeting is
# finished as a stop finishes it, with every object of the program still whole.
meeting() {
  local how="$1"
  start "meeting-$how" '{"meetingConsentWarned": true, "onboarding.firstRun.completed.v1": true, "onboarding.firstRun.shown.v1": true}' model
  sox -n -r 48000 -c 2 "$root/far.wav" synth 60 sine 330 vol 0.3
  paplay --device=sys_out "$root/far.wav" &
  far=$!
  # The FIFO microphone hears what is written, as fast as it is written: the owner speaks in
  # tenths of a second, each on the clock.
  sox -n -t raw -r 16000 -e signed -b 16 -c 1 "$root/tenth.raw" synth 0.1 sine 220 vol 0.3
  (
    begin="$(date +%s%N)"
    for i in $(seq 1 300); do
      cat "$root/tenth.raw"
      left=$(( begin + i * 100000000 - $(date +%s%N) ))
      [ "$left" -gt 0 ] && sleep "$(printf '0.%09d' "$left")"
    done
  ) >"$MURMELO_MIC_FIFO" &
  speaker=$!
  # A person's double press: each press held 80 ms, the second 120 ms after the first, timed
  # by the X server (XTest's delays), not by when a busy machine lets a client send each key.
  python3 - <<'PRESS'
import ctypes
x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x11.XOpenDisplay(None)
for down, delay in ((1, 0), (0, 80), (1, 120), (0, 80)):
    xtst.XTestFakeKeyEvent(d, 105, down, delay)
x11.XSync(d, 0)
PRESS
  for _ in $(seq 1 600); do
    grep -q "=== старт записи встречи ===" "$log" 2>/dev/null && break
    sleep 0.05
  done
  if ! grep -q "=== старт записи встречи ===" "$log"; then
    echo "FAIL: $how: no meeting started"; tail -n 30 "$log"; fail=1
    kill "$far" "$speaker" 2>/dev/null
    kill -TERM "$pid"; wait "$pid"
    return
  fi
  sleep 8
  if [ "$how" = client ]; then
    # Any window the program's Qt connection made names its creator.
    window="$(xwininfo -root -tree | grep -i 'murmelo' | head -n 1 | awk '{ print $1 }')"
    [ -n "$window" ] || { echo "FAIL: client: no window of the program"; kill -TERM "$pid"; wait "$pid"; fail=1; return; }
    xkill -id "$window" >/dev/null
  else
    kill "$MURMELO_X_SERVER_PID"
  fi
  local before="$fail"
  ended 1 "$how: display lost during a meeting"
  lostLines
  kill "$far" "$speaker" 2>/dev/null
  wait "$far" "$speaker" 2>/dev/null
  grep -q "=== стоп записи встречи ===" "$log" || { echo "FAIL: $how: the meeting was not stopped"; fail=1; }
  # Qt's own handling of its broken connection ends the process through exit(), whose static
  # destructors run first: a meeting finished after them meets destroyed objects.
  if grep -q "called on an invalid" "$H/out.log"; then
    echo "FAIL: $how: the meeting was finished among destroyed objects"; fail=1
  fi
  meta="$(find "$H" -name meta.json | head -n 1)"
  folder="$(dirname "$meta")"
  [ ! -e "$folder/recording.lock" ] || { echo "FAIL: $how: the recording lock stayed"; fail=1; }
  seconds="$(grep -o '"seconds": *[0-9.]*' "$meta" | head -n 1 | sed 's/.*: *//')"
  longest=0
  for channel in mic system; do
    wav="$folder/$channel.wav"
    size="$(stat -c %s "$wav")"
    # The header's data length, little-endian at byte 40, against the file's.
    data="$(od -An -tu4 -j40 -N4 "$wav" | tr -d ' ')"
    audio="$(awk -v b="$((size - 44))" 'BEGIN { printf "%.3f", b / 32000 }')"
    echo "$how: $channel: $audio s of audio, header $data of $((size - 44)) bytes, meta $seconds s"
    [ "$data" -eq "$((size - 44))" ] || { echo "FAIL: $how: $channel: the header does not claim the data"; fail=1; }
    # The far side plays on the sound server's clock for the whole 8 s; the microphone hears
    # what this script wrote, which a busy machine slows.
    least=6; [ "$channel" = mic ] && least=1
    awk -v a="$audio" -v l="$least" 'BEGIN { exit !(a > l) }' || { echo "FAIL: $how: $channel: only $audio s of audio"; fail=1; }
    longest="$(awk -v a="$audio" -v l="$longest" 'BEGIN { print (a > l ? a : l) }')"
  done
  # The meta's length is the meeting's: the longer channel's (the FIFO microphone hears only
  # what this script managed to write on a busy machine).
  awk -v a="$longest" -v m="${seconds:-0}" 'BEGIN { d = a - m; exit !(d < 0.5 && d > -0.5) }' ||
    { echo "FAIL: $how: $longest s of audio, the meta says ${seconds:-nothing}"; fail=1; }
  [ "$fail" -eq "$before" ] || { cat "$H/out.log"; tail -n 30 "$log"; }
}

# With a sound server the meetings end the script: the server goes with the last.
if [ -n "${MURMELO_MIC_FIFO:-}" ]; then
  meeting client
  meeting server
  exit $fail
fi

start lost
kill "$MURMELO_X_SERVER_PID"
ended 1 "display lost"
lostLines
if [ "$fail" -ne 0 ]; then
  echo "--- the program's output"; cat "$H/out.log"
  echo "--- the log's end"; tail -n 20 "$log"
fi
exit $fail
