#!/usr/bin/env bash
# The user-facing scripts behave as tools do: --help prints their text on
# standard output and exits 0, --version prints "<script> <version>" with the
# version of the top-level CMakeLists.txt, and an unknown option exits 2.
# Neither builds nor starts anything.
#   scripts_test.sh <source tree>
set -euo pipefail
source=$1
version=$(bash "$source/scripts/version.sh")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: version.sh gives '$version'" >&2; exit 1; }
for script in depotcheck.sh sign.sh demo.sh release.sh guest.sh; do
  path=$source/scripts/$script
  help=$(bash "$path" --help 2>/dev/null) || { echo "FAIL: $script --help exits $?" >&2; exit 1; }
  [ -n "$help" ] || { echo "FAIL: $script --help prints nothing on standard output" >&2; exit 1; }
  [ "$(bash "$path" --version)" = "$script $version" ] || { echo "FAIL: $script --version" >&2; exit 1; }
  set +e
  bash "$path" --no-such-option >/dev/null 2>&1 </dev/null
  rc=$?
  set -e
  [ $rc -eq 2 ] || { echo "FAIL: $script --no-such-option exits $rc" >&2; exit 1; }
done
echo "scripts: --help, --version and a bad option as tools have them"
