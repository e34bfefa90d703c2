#!/usr/bin/env bash
# The login window with a wrong password, Return held down for three seconds under a
# virtual X server whose keyboard repeats the key as a real one does (xdotool presses
# it through XTest; the server sends each repeat as a release and a press of one
# time stamp, and Qt marks only some of them), with busy loops beside the program:
# the simulator gets one login, not one for each repeat.
# Skipped (status 77) where Xvfb, xdotool or xset is missing.
# Usage: HeldReturnUnderX.sh BIN_DIR
set -euo pipefail
bin=$1
for tool in Xvfb xdotool xset; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

source "$(dirname "$0")/XSession.sh"
logins() { grep -c '"path":"/Login.cgi"' "$work/requests.jsonl" 2>/dev/null || true; }

start_x 1024x768x24
# The server repeats a held key only with auto repeat on (Xvfb's default).
xset q | grep -q 'auto repeat: *on' || { xset q; echo "FAIL: the X server does not repeat keys"; exit 1; }

start_sim
# The login window, focused, its password typed (the user name is filled in).
start_program
xdotool type --delay 30 wrong

busy=()
for _ in 1 2 3 4; do
  (while :; do :; done) &
  busy+=($!)
done
pids+=("${busy[@]}")
xdotool keydown Return
sleep 3
xdotool keyup Return
kill -TERM "${busy[@]}"

# The logins the key started have all been answered once none came for two seconds.
wait_for '[ "$(logins)" -ge 1 ]' 300 || { echo "FAIL: the held Return started no login"; exit 1; }
last=-1
for _ in $(seq 30); do
  now=$(logins)
  [ "$now" -eq "$last" ] && break
  last=$now
  sleep 2
done
echo "logins: $(logins)"
[ "$(logins)" -eq 1 ] || { echo "FAIL: one held Return logged in $(logins) times"; exit 1; }
