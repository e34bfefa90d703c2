#!/usr/bin/env bash
# scripts/bench and scripts/bench-viewer: --help prints the usage and starts
# nothing, an unknown option prints the usage to stderr and exits 2, and the
# one-core run of bench-viewer takes a core of the caller's affinity mask. Every
# program the scripts could start (the build, a package install, the X server and
# the benchmarks behind it) is a stub first on PATH that notes its command line.
# The table of scripts/bench has the recorder's row with its goal, and the snapshot's
# in a folder of 20,000 pictures with its own.
#   BenchScripts.sh SOURCE_ROOT
set -u
root="$1"
python="$(command -v python3)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for program in cmake ninja apt-get sudo dpkg-query xvfb-run python3; do
  cat >"$work/bin/$program" <<EOF
#!/bin/sh
echo "$program \$*" >>"$work/calls"
exit \${STUB_STATUS:-1}
EOF
  chmod +x "$work/bin/$program"
done
export PATH="$work/bin:$PATH"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
calls() { cat "$work/calls" 2>/dev/null; }

for script in bench bench-viewer; do
  : >"$work/calls"
  "$root/scripts/$script" --help >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 0 ] || fail "$script --help exits $status"
  grep -q "^Usage: scripts/$script" "$work/out" || fail "$script --help prints no usage"
  [ -s "$work/err" ] && fail "$script --help writes to stderr: $(cat "$work/err")"
  [ -s "$work/calls" ] && fail "$script --help starts: $(calls)"

  : >"$work/calls"
  "$root/scripts/$script" --no-such-option >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 2 ] || fail "$script --no-such-option exits $status"
  grep -q "^Usage: scripts/$script" "$work/err" || fail "$script --no-such-option prints no usage to stderr"
  [ -s "$work/out" ] && fail "$script --no-such-option writes to stdout: $(cat "$work/out")"
  [ -s "$work/calls" ] && fail "$script --no-such-option starts: $(calls)"
done

# The caller may use only the last processor of this test's own mask: the one-core
# runs must be pinned there (not to processor 0), the simulator beside them too.
mask="$(taskset -cp $$ | sed 's/.*: *//')"
last="${mask##*[,-]}"
: >"$work/calls"
STUB_STATUS=0 taskset -c "$last" "$root/scripts/bench-viewer" --seconds 1 >"$work/out" 2>"$work/err" \
  || fail "bench-viewer with stubs exits non-zero: $(cat "$work/err")"
pinned="$(grep -c "^xvfb-run .* taskset -c $last .* --sim-cpus $last " "$work/calls")"
[ "$pinned" -eq 2 ] || fail "bench-viewer's one-core runs are not pinned to processor $last of the mask: $(calls)"
grep "^xvfb-run .* taskset " "$work/calls" | grep -v " taskset -c $last " >/dev/null \
  && fail "bench-viewer pins outside the caller's mask: $(calls)"

# The recorder's figures as bench_media_record writes them (one record a writer and
# round): its row shows them with the ratio of the medians and the goal of 80%.
mkdir "$work/run"
cat >"$work/run/bench_media_record.json" <<'EOF'
{"benchmarks": [
 {"name": "BM_ManualRecorder/640x480", "run_type": "iteration", "items_per_second": 900.0},
 {"name": "BM_PlainWrites/640x480", "run_type": "iteration", "items_per_second": 1000.0},
 {"name": "BM_ManualRecorder/640x480", "run_type": "iteration", "items_per_second": 700.0},
 {"name": "BM_PlainWrites/640x480", "run_type": "iteration", "items_per_second": 1000.0},
 {"name": "BM_ManualRecorder/640x480", "run_type": "iteration", "items_per_second": 850.0},
 {"name": "BM_PlainWrites/640x480", "run_type": "iteration", "items_per_second": 1000.0}
]}
EOF
# A snapshot into a folder of 20,000 pictures as bench_media_snapshot names it (the
# pieces, then the pictures in the folder, then Google Benchmark's options).
cat >"$work/run/bench_media_snapshot.json" <<'EOF'
{"benchmarks": [
 {"name": "BM_SnapshotWrite/1/20000/iterations:20/manual_time", "run_type": "iteration", "real_time": 2.1,
  "time_unit": "ms"},
 {"name": "BM_PlainSnapshotWrite/1/20000/iterations:20/manual_time", "run_type": "iteration", "real_time": 2.0,
  "time_unit": "ms"}
]}
EOF
if [ -z "$python" ]; then
  echo "(no python3: the table is not checked)"
else
  "$python" "$root/bench/bench_table.py" "$work/run" >"$work/table" 2>&1
  grep -Eq '^manual recorder .*\| 850\.0/s +\| 1000\.0/s +\| 0\.85 +\| >= 0\.80 +\| yes$' "$work/table" \
    || fail "the table has no recorder row with its goal: $(cat "$work/table")"
  grep -Eq '^snapshot of one piece, folder of 20,000 .*\| 2\.100 ms +\| 2\.000 ms +\| 1\.05 +\| <= 1\.10 +\| yes$' \
    "$work/table" || fail "the table has no row of a snapshot into a full folder: $(cat "$work/table")"
fi

[ $failures -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
