#!/usr/bin/env bash
# The README's first command, as a user runs it: `bash scripts/demo.sh` from
# this clone, wherever it lies (the fresh-machine check clones into a folder
# whose name holds a blank). The run must succeed, stage inside the clone's
# build folder, hand the launcher the staging folder whole, and show its log.
# Run by scripts/test.sh after the Windows suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/x86_64/demo-test.out
fail() {
  echo "FAIL: demo.sh: $*" >&2
  echo "--- its output ($out):" >&2
  tail -n 40 "$out" >&2
  exit 1
}

bash "$root/scripts/demo.sh" >"$out" 2>&1 || fail "exit $?"

grep -q '^== Exit code: 0 ' "$out" || fail "the run did not end with exit code 0"
staged=$(sed -n 's/^== Staged tree: //p' "$out")
case "$staged" in
  "$root/build/x86_64/demo-temp/_setup"[0-9]*) ;;
  *) fail "the staged tree is not inside the clone's build folder: '$staged'" ;;
esac
[ -d "$staged" ] || fail "the staged folder $staged is not there"
# The launcher received the staging folder as one argument, blanks and all.
winstaged='Z:'${staged//\//\\}
grep -qF -- "-templocation \"$winstaged\"" "$out" || fail "the launcher's command line does not carry the staging folder whole"
grep -q '^== Log: ' "$out" || fail "no log shown"
grep -q 'INFO' "$out" || fail "the log shown holds no record"
echo "demo.sh: staged in $staged, exit code 0"
