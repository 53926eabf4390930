# Sourced by the scripts that run Windows programs: a Wine prefix owned by the
# build, booted once, with a persistent wineserver, and an Xvfb display for
# windows and message boxes. wine_stop undoes all of it (only our own).
WINE_LOADER=/usr/lib/wine/wine64
[ -x "$WINE_LOADER" ] || WINE_LOADER=$(command -v wine64 || command -v wine)
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_start() {
  local prefix=$1
  export WINEPREFIX=$prefix
  mkdir -p "$WINEPREFIX"

  if [ -z "${BOOT_DISPLAY_STARTED:-}" ]; then
    local n=$((90 + RANDOM % 400))
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    BOOT_XVFB_PID=$!
    export DISPLAY=":$n"
    export BOOT_DISPLAY_STARTED=1
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi

  # The services must start with no pipe attached, or a harness that captures
  # a Wine program's output waits for ever.
  wineserver -p </dev/null >/dev/null 2>&1 &
  "$WINE_LOADER" wineboot -i </dev/null >/dev/null 2>&1 || true
  "$WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true

  # M: is a scratch folder of the build, for tests of a depot at a drive root.
  # Only once the prefix exists: a dosdevices folder made before it stalls
  # the prefix's first boot.
  mkdir -p "$prefix/../driveroot"
  ln -sfn "$(cd "$prefix/../driveroot" && pwd)" "$WINEPREFIX/dosdevices/m:"
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "${BOOT_XVFB_PID:-}" ]; then
    kill "$BOOT_XVFB_PID" 2>/dev/null || true
    unset BOOT_XVFB_PID BOOT_DISPLAY_STARTED
  fi
}
