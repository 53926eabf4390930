#!/usr/bin/env bash
# check-imports.sh <objdump> <exe>...
# Fails when an exe imports a DLL outside the list below. An elevated setup.exe
# usually runs from a download folder, and Windows looks for an imported DLL
# there first unless it is one of the system's known DLLs (the KnownDLLs
# registry list, which the loader maps from the system folder whatever lies
# beside the program); the DLLs a known DLL loads in turn are not all known.
# So setup.exe imports only the three it needs at every start, known DLLs from
# Windows Vista on for 32-bit and 64-bit processes alike, whose own imports are
# known as well: folders are made with the kernel's calls, not the shell's;
# advapi32 holds the token and security calls. The window manager's user32 and
# gdi32 are looked up when a window or a box is first shown (win/LateCall.h),
# so that a quiet run never loads them; in the import table they mean a call
# made directly instead of through win::user32 or win::gdi32. Anything else
# (comctl32, version, uxtheme, winmm ...) is loaded at run time from the system
# folder only (win/SystemLibrary.h).
set -euo pipefail

known=(kernel32.dll msvcrt.dll advapi32.dll)
late=(user32.dll gdi32.dll)

if (($# < 2)); then
  echo "usage: $0 <objdump> <exe>..." >&2
  exit 2
fi
objdump=$1
shift

status=0
for exe in "$@"; do
  if ! table=$("$objdump" -p "$exe"); then
    echo "FAIL $exe: cannot read its headers" >&2
    status=1
    continue
  fi
  mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$table" | tr 'A-Z' 'a-z' | sort -u)
  if ((${#dlls[@]} == 0)); then
    echo "FAIL $exe: no import table found" >&2
    status=1
    continue
  fi
  bad=()
  for dll in "${dlls[@]}"; do
    [[ " ${known[*]} " == *" $dll "* ]] || bad+=("$dll")
  done
  direct=()
  for dll in "${dlls[@]}"; do
    [[ " ${late[*]} " != *" $dll "* ]] || direct+=("$dll")
  done
  if ((${#direct[@]})); then
    echo "FAIL $exe imports ${direct[*]} at its start: a call of it is made directly, not through win/LateCall.h" >&2
    status=1
  elif ((${#bad[@]})); then
    echo "FAIL $exe imports DLLs that are not known DLLs: ${bad[*]}" >&2
    status=1
  else
    echo "ok   $exe imports only known DLLs: ${dlls[*]}"
  fi
done
exit $status
