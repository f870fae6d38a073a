#!/usr/bin/env bash
# Inside scripts/desktop-session, as root: two accounts on one computer at once (root, and
# nobody through setpriv), each with its own home, runtime folder, sound server and display (a
# display serves one account's copy), while a
# third account's listener holds 8910. Each program starts its own recognition server on a
# port that is free, and a dictation of each (right Ctrl held over its microphone) is
# recognised by its own server. Then the first account's session is killed with its runtime
# folder removed: its next start ends the server the dead session left, and nothing of the
# other accounts.
# Usage: accounts.sh PROGRAM WHISPER-STAND-IN LISTENER
set -uo pipefail
program="$(readlink -f "$1")"
standin="$(readlink -f "$2")"
listener="$(readlink -f "$3")"
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs root and setpriv"
  exit 0
fi
root="$(mktemp -d)"
chmod 755 "$root"
# shellcheck source=tests/desktop/sanitizer-findings.sh
source "$(dirname "$0")/sanitizer-findings.sh"
pids=()
cleanup() {
  local status=$?
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 1 200); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$p" 2>/dev/null
  done
  rm -rf "$root"
  sanitizer_findings || status=1
  exit "$status"
}
trap cleanup EXIT
fail=0
nobody=65534
# Runs the command as the account, in place of the shell that calls it (so that a background
# start's $! is the program itself).
as() {
  local uid="$1"
  shift
  if [ "$uid" -eq 0 ]; then exec "$@"; else exec setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"; fi
}
# Bounded poll: waits up to $1 seconds for the command to succeed.
within() {
  local seconds="$1"
  shift
  for _ in $(seq 1 $((seconds * 20))); do "$@" && return 0; sleep 0.05; done
  return 1
}
count() { grep -c -- "$2" "$1" 2>/dev/null || true; }

# MURMELO_ACCOUNTS_8910_HELD=1: someone holds 8910 before the test begins, as on a machine
# where a recognition server already runs there.
if [ -n "${MURMELO_ACCOUNTS_8910_HELD:-}" ]; then
  mkfifo "$root/before.out"
  setpriv --reuid=65532 --regid=65532 --clear-groups "$listener" --listen 8910 >"$root/before.out" &
  pids+=("$!")
  exec {before_out}<"$root/before.out"
  read -r -t 30 held _ _ <&"$before_out" || held=""
  [ "$held" = ready ] || { echo "FAIL: could not hold 8910 before the test"; exit 1; }
fi
# The third account's listener on 8910 (or whoever already holds it on this machine). Its
# process id is kept in a variable of our own: bash forgets a coprocess's once it has ended,
# as the listener does at once when the port is already held.
mkfifo "$root/third.out"
setpriv --reuid=65533 --regid=65533 --clear-groups "$listener" --listen 8910 >"$root/third.out" &
third=$!
pids+=("$third")
exec {third_out}<"$root/third.out"
read -r -t 30 ready _ _ <&"$third_out" || ready=""
if [ "$ready" != ready ] && ! (exec 3<>/dev/tcp/127.0.0.1/8910) 2>/dev/null; then
  echo "FAIL: nobody holds 8910"
  exit 1
fi

# A home for an account: settings with the introduction done, a recognition model, the
# stand-in's answer, a private runtime folder.
home() {
  local H="$root/$1"
  mkdir -p "$H/config/Murmelo" "$H/state" "$H/data" "$H/cache" "$H/tmp" "$H/run" "$H/.whisper-models" "$H/scripts"
  echo '{"onboarding.firstRun.completed.v1": true, "onboarding.firstRun.shown.v1": true}' >"$H/config/Murmelo/defaults.json"
  printf m >"$H/.whisper-models/ggml-large-v3-turbo-q5_0.bin"
  echo "$2" >"$H/scripts/default.txt"
  chmod 700 "$H/run"
  chown -R "$3:$3" "$H"
}
home a "альфа один" 0
home b "бета два три" "$nobody"
A="$root/a"
B="$root/b"

# The second account's own sound server with its FIFO microphone.
asB() {
  as "$nobody" env HOME="$B" XDG_CONFIG_HOME="$B/config" XDG_STATE_HOME="$B/state" XDG_DATA_HOME="$B/data" \
    XDG_CACHE_HOME="$B/cache" XDG_RUNTIME_DIR="$B/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$B/run/no-bus" "$@"
}
asB pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --load=module-native-protocol-unix \
  --load="module-pipe-source source_name=mic file=$B/mic.fifo format=s16le rate=16000 channels=1" \
  2>"$root/pulse-b.log" &
pids+=($!)
pulse_b() { (asB pactl set-default-source mic) >/dev/null 2>&1; }
within 20 pulse_b || { echo "FAIL: the second account's sound server did not start"; cat "$root/pulse-b.log"; exit 1; }

# The second account's own display, with the session's layouts.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$root/displayfd-b" 2>"$root/xvfb-b.log" &
pids+=($!)
display_b() { [ -s "$root/displayfd-b" ]; }
within 20 display_b || { echo "FAIL: the second account's display did not start"; exit 1; }
displayB=":$(head -n 1 "$root/displayfd-b")"
DISPLAY="$displayB" setxkbmap -layout us,ru

session_pulse="${XDG_RUNTIME_DIR:-}/pulse/native"
start() {
  local uid="$1" H="$2"
  shift 2
  as "$uid" env HOME="$H" XDG_CONFIG_HOME="$H/config" XDG_STATE_HOME="$H/state" XDG_DATA_HOME="$H/data" \
    XDG_CACHE_HOME="$H/cache" TMPDIR="$H/tmp" XDG_RUNTIME_DIR="$H/run" QT_QPA_PLATFORM=xcb \
    MURMELO_MODEL_MIRROR=http://127.0.0.1:1 MURMELO_WHISPER_SERVER="$standin" \
    MURMELO_WHISPER_STAND_IN_SCRIPTS="$H/scripts" "$@" "$program" >>"$H/out.log" 2>&1 &
  pids+=($!)
  started=$!
}
start 0 "$A" PULSE_SERVER="unix:$session_pulse"
pa=$started
start "$nobody" "$B" DBUS_SESSION_BUS_ADDRESS="unix:path=$B/run/no-bus" DISPLAY="$displayB"
pb=$started
logA="$A/state/Murmelo/murmelo.log"
logB="$B/state/Murmelo/murmelo.log"
up() { grep -q "event-tap установлен" "$1" 2>/dev/null && grep -q "whisper-server: прогрет" "$1" 2>/dev/null; }
for who in A B; do
  log="log$who"
  if ! within 90 up "${!log}"; then
    echo "FAIL: account $who: the program or its recognition server did not come up"
    tail -n 30 "${!log}" "$root/${who,,}/out.log" 2>/dev/null
    exit 1
  fi
done
# Each on a port of its own, never the one another account holds.
portOf() { sed -n 's/.*своему whisper-server (pid [0-9]*, 127.0.0.1:\([0-9]*\)).*/\1/p' "$1" | tail -n 1; }
serverOf() { sed -n 's/.*whisper-server старт: .* (pid \([0-9]*\)).*/\1/p' "$1" | tail -n 1; }
portA="$(portOf "$logA")"
portB="$(portOf "$logB")"
echo "account a: server on $portA, account b: server on $portB"
if [ -z "$portA" ] || [ -z "$portB" ] || [ "$portA" = 8910 ] || [ "$portB" = 8910 ] || [ "$portA" = "$portB" ]; then
  echo "FAIL: the servers are not each on a free port of their own"
  fail=1
fi

# A dictation of each: right Ctrl held while each microphone hears a tone, as long as speech.
sox -n -t raw -r 16000 -e signed -b 16 -c 1 "$root/tone.raw" synth 3 sine 220 vol 0.3
beforeA="$(count "$logA" "=== старт записи ===")"
beforeB="$(count "$logB" "=== старт записи ===")"
xdotool keydown Control_R
DISPLAY="$displayB" xdotool keydown Control_R
recording() { [ "$(count "$logA" "=== старт записи ===")" -gt "$beforeA" ] && [ "$(count "$logB" "=== старт записи ===")" -gt "$beforeB" ]; }
within 30 recording || echo "FAIL: a recording did not start"
cat "$root/tone.raw" >"$MURMELO_MIC_FIFO" &
(as "$nobody" sh -c 'cat "$1" >"$2"' sh "$root/tone.raw" "$B/mic.fifo") &
sleep 3.5  # the key stays down as long as the speech lasts, as a speaker's would
xdotool keyup Control_R
DISPLAY="$displayB" xdotool keyup Control_R
# The log names a transcript by its size alone: each account's answer has its own.
recognised() { grep -q "распознано: \[$2\]" "$1"; }
within 60 recognised "$logA" "10 симв., 2 сл." || { echo "FAIL: account a's dictation was not recognised by its server"; fail=1; }
within 60 recognised "$logB" "12 симв., 3 сл." || { echo "FAIL: account b's dictation was not recognised by its server"; fail=1; }

# The first account's session is killed and its runtime folder removed; its server stays.
deadServer="$(serverOf "$logA")"
serverB="$(serverOf "$logB")"
kill -KILL "$pa"
wait "$pa" 2>/dev/null
kill -0 "$deadServer" 2>/dev/null || { echo "FAIL: the dead session's server did not outlive it"; fail=1; }
rm -rf "$A/run"
mkdir -m 700 "$A/run"
before="$(count "$logA" "event-tap установлен")"
start 0 "$A" PULSE_SERVER="unix:$session_pulse"
again() { [ "$(count "$logA" "event-tap установлен")" -gt "$before" ]; }
within 90 again || { echo "FAIL: the first account's program did not start again"; exit 1; }
gone() { ! kill -0 "$deadServer" 2>/dev/null || [ "$(ps -o stat= -p "$deadServer")" = Z ]; }
within 10 gone || { echo "FAIL: the dead session's server $deadServer still runs"; fail=1; }
grep -q "уборка сирот: убрано брошенных сайдкаров 1 (pid $deadServer)" "$logA" ||
  { echo "FAIL: the sweep did not say it ended $deadServer"; fail=1; }
kill -0 "$serverB" 2>/dev/null || { echo "FAIL: the other account's server was ended"; fail=1; }
kill -0 "$third" 2>/dev/null || [ "$ready" != ready ] || { echo "FAIL: the third account's listener was ended"; fail=1; }
# The second account's copy started on the first account's display leaves it to the copy that
# serves it: one line, a status of its own, nothing taken.
refusal="уже обслуживает копия другой учётной записи (uid 0"
status=0
(asB DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb MURMELO_MODEL_MIRROR=http://127.0.0.1:1 timeout -s KILL 60 "$program") \
  >"$root/refused.out" 2>"$root/refused.err" || status=$?
if [ "$status" -ne 3 ] || ! grep -q "$refusal" "$root/refused.err" || ! grep -q "$refusal" "$logB"; then
  echo "FAIL: the second account's copy on the first account's display: status $status"
  cat "$root/refused.err"
  fail=1
fi
[ "$fail" -eq 0 ] || { tail -n 40 "$logA"; tail -n 40 "$logB"; }
exit "$fail"
