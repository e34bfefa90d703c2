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

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# Waits (at most $2 tenths of a second) until the command $1 succeeds.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}
logins() { grep -c '"path":"/Login.cgi"' "$work/requests.jsonl" 2>/dev/null || true; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for '[ -s "$work/display" ]' 100 || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
# The server repeats a held key only with auto repeat on (Xvfb's default).
xset q | grep -q 'auto repeat: *on' || { xset q; echo "FAIL: the X server does not repeat keys"; exit 1; }

"$bin/devsim" --port 0 --port-file "$work/port" --log "$work/requests.jsonl" >"$work/devsim.log" 2>&1 &
pids+=($!)
wait_for '[ -s "$work/port" ]' 100 || { cat "$work/devsim.log"; echo "FAIL: the simulator did not start"; exit 1; }

folder=$work/program
mkdir -p "$folder/Desktop"
ln -s "$bin/BMP" "$folder/BMP"
cp "$bin/CtrlFile.ini" "$folder/CtrlFile.ini"
printf '[Corvexa]\r\nServer Name=127.0.0.1\r\nServerPort=%s\r\nUsername=admin\r\n' "$(head -n 1 "$work/port")" \
  >"$folder/Setting.ini"
CORVEXA_PROGRAM_DIR="$folder" XDG_DESKTOP_DIR="$folder/Desktop" QT_QPA_PLATFORM=xcb \
  "$bin/corvexa" >"$work/corvexa.log" 2>&1 &
pids+=($!)

# The login window, focused, its password typed (the user name is filled in).
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Corvexa$' | head -n 1) ||
  { cat "$work/corvexa.log"; echo "FAIL: no login window"; exit 1; }
xdotool windowfocus --sync "$window"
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
