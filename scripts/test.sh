#!/usr/bin/env bash
# The whole test run from a fresh machine: install what is missing, build both
# architectures, then run every test of the x86_64 build under wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

source "$root/scripts/wine-env.sh"
trap wine_stop EXIT
wine_start "$root/build/x86_64/wineprefix"

cd "$root/build/x86_64"
ctest --output-on-failure --timeout 600 -j 2 "$@"
