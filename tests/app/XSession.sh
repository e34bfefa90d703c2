# Sourced by the tests that run the program under a virtual X server against the
# simulator: a work folder that goes at the end with every process the test started
# (pids), a bounded wait, the X server, the simulator, a program folder whose
# Setting.ini points at the simulator, and the program itself.
# Needs: bin, the build's bin folder.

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
# Xvfb on a free display of size $1 (WxHxDEPTH), DISPLAY exported, its pid in xvfb.
start_x() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  pids+=("$xvfb")
  wait_for '[ -s "$work/display" ]' 100 || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
}
# The simulator on a free loopback port; every request it serves in requests.jsonl.
start_sim() {
  "$bin/devsim" --port 0 --port-file "$work/port" --log "$work/requests.jsonl" >"$work/devsim.log" 2>&1 &
  pids+=($!)
  wait_for '[ -s "$work/port" ]' 100 || { cat "$work/devsim.log"; echo "FAIL: the simulator did not start"; exit 1; }
}
# The program in its folder ($folder: the skin, the control file and Setting.ini
# pointing at the simulator), its output in corvexa.log, its pid in program and in
# pids. The login window, once up, is in window with the focus.
start_program() {
  folder=$work/program
  mkdir -p "$folder/Desktop"
  ln -s "$bin/BMP" "$folder/BMP"
  cp "$bin/CtrlFile.ini" "$folder/CtrlFile.ini"
  printf '[Corvexa]\r\nServer Name=127.0.0.1\r\nServerPort=%s\r\nUsername=admin\r\n' "$(head -n 1 "$work/port")" \
    >"$folder/Setting.ini"
  CORVEXA_PROGRAM_DIR="$folder" XDG_DESKTOP_DIR="$folder/Desktop" QT_QPA_PLATFORM=xcb \
    "$bin/corvexa" >"$work/corvexa.log" 2>&1 &
  program=$!
  pids+=("$program")
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Corvexa$' | head -n 1) ||
    { cat "$work/corvexa.log"; echo "FAIL: no login window"; exit 1; }
  xdotool windowfocus --sync "$window"
}
