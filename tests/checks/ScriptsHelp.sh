#!/usr/bin/env bash
# Every script of scripts/ answers --help and -h with its usage on stdout and exit
# status 0, and an unknown option with its usage on stderr and exit status 2, and in
# all three cases does nothing else: it runs no build, package or test tool (each is
# a stub here that notes its call), and creates nothing in its tree or in TMPDIR.
# The scripts run from a scratch copy of scripts/.
# Usage: ScriptsHelp.sh SCRIPTS_DIR [SKIPPED_NAME...]
set -uo pipefail
source_dir=$1
shift
skipped=" $* "

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
stubs=$scratch/stubs
mkdir -p "$tree" "$stubs" "$scratch/tmp" "$scratch/cwd"
cp -a "$source_dir" "$tree/scripts"
for tool in cmake ctest ninja make apt-get sudo dpkg-query clang clang++ clang-format git \
  Xvfb xvfb-run openbox python3 nproc; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\nexit 1\n' "$tool" "$scratch" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done

listing() { (cd "$scratch" && find tree tmp cwd | sort); }
before=$(listing)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

checked=0
for script in "$tree"/scripts/*; do
  name=$(basename "$script")
  # A file with the run bit is a script and one without is data: a data file
  # (lsan.supp, tsan.supp) that can be run fails, as does a script that cannot.
  if head -c 2 "$script" | grep -q '^#!'; then
    [ -x "$script" ] || { fail "scripts/$name starts with #! but has no run bit"; continue; }
  else
    [ ! -x "$script" ] || fail "scripts/$name has the run bit but is no script (no #! line)"
    continue
  fi
  [[ "$skipped" == *" $name "* ]] && continue
  checked=$((checked + 1))
  for arg in --help -h --no-such-option; do
    rm -f "$scratch/called"
    (cd "$scratch/cwd" && PATH="$stubs:$PATH" TMPDIR="$scratch/tmp" "$script" "$arg" \
      >"$scratch/out" 2>"$scratch/err" </dev/null)
    status=$?
    if [ "$arg" = --no-such-option ]; then
      want=2 usage_in=err quiet=out
    else
      want=0 usage_in=out quiet=err
    fi
    [ "$status" -eq "$want" ] || fail "scripts/$name $arg: exit status $status, not $want"
    grep -q "Usage:" "$scratch/$usage_in" || fail "scripts/$name $arg: no usage on std$usage_in"
    grep -q "scripts/$name" "$scratch/$usage_in" || fail "scripts/$name $arg: the usage does not name scripts/$name"
    if [ "$arg" = --no-such-option ]; then
      [ ! -s "$scratch/$quiet" ] || fail "scripts/$name $arg: wrote to stdout: $(head -3 "$scratch/$quiet")"
    else
      [ ! -s "$scratch/$quiet" ] || fail "scripts/$name $arg: wrote to stderr: $(head -3 "$scratch/$quiet")"
    fi
    [ ! -s "$scratch/called" ] || fail "scripts/$name $arg: ran $(tr '\n' ';' < "$scratch/called")"
    after=$(listing)
    if [ "$after" != "$before" ]; then
      fail "scripts/$name $arg: created $(diff <(echo "$before") <(echo "$after") | sed -n 's/^> //p' | tr '\n' ' ')"
      before=$after
    fi
  done
done

[ "$checked" -gt 0 ] || fail "no script found under $source_dir"
if [ "$failures" -gt 0 ]; then
  echo "$failures failures over $checked scripts"
  exit 1
fi
echo "$checked scripts answer --help, -h and an unknown option with their usage only"
