#!/usr/bin/env bash
# The program logged in to the simulator under a virtual X server, and then the X
# server ends under it (as at a logout that does not close it first, or a dropped
# remote display): the program ends as its quit does, within its stop waits, without
# a crash: Setting.ini saved again, trace.log told, exit status 1, and no write to the
# broken connection ends it by SIGPIPE.
# Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: DisplayLossUnderX.sh BIN_DIR
set -euo pipefail
bin=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

source "$(dirname "$0")/XSession.sh"
fail() {
  echo "FAIL: $*"
  echo "--- corvexa's output"
  cat "$work/corvexa.log" || true
  echo "--- trace.log"
  cat "$folder/trace.log" 2>/dev/null || true
  exit 1
}

start_x 1280x1024x24
start_sim
start_program
xdotool type --delay 30 admin
xdotool key Return
# The live stream runs once the main window is up.
wait_for 'grep -q "\"path\":\"/Getvideo.cgi\"" "$work/requests.jsonl"' 300 || fail "no live stream"
sleep 1
before=$(stat -c %i "$folder/Setting.ini")
# A write to the X connection after the server ended fails with EPIPE: the program
# ignores SIGPIPE, which would end it before its end could save anything.
ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$program/status")
(( (16#$ignored >> 12) & 1 )) || fail "SIGPIPE is not ignored (SigIgn $ignored): a write to the lost display ends the program"

kill -TERM "$xvfb"
start=$(date +%s%N)
status=0
wait_for '! kill -0 "$program" 2>/dev/null' 200 || fail "the program still runs 20 s after the display went"
wait "$program" || status=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
echo "ended in $took ms with status $status"

grep -q "The connection to the display was lost" "$folder/trace.log" || fail "trace.log does not tell the lost display"
[ "$(stat -c %i "$folder/Setting.ini")" != "$before" ] || fail "Setting.ini was not saved at the end"
grep -q "pure virtual\|terminate called\|Aborted\|Segmentation" "$work/corvexa.log" && fail "the end crashed"
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
# Every step waits at most its stop wait (2 s); nothing here holds any of them.
[ "$took" -lt 8000 ] || fail "the end took $took ms"
echo "ok"
