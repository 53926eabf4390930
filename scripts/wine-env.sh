# Sourced by the scripts that run Windows programs: a Wine prefix owned by the
# build, booted once, with a persistent wineserver, and an Xvfb display for
# windows and message boxes. wine_stop undoes all of it (only our own).
WINE_LOADER=/usr/lib/wine/wine64
[ -x "$WINE_LOADER" ] || WINE_LOADER=$(command -v wine64 || command -v wine)
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_start() {
  local prefix=$1
  # Wine takes only an absolute prefix.
  mkdir -p "$prefix"
  prefix=$(cd "$prefix" && pwd)
  export WINEPREFIX=$prefix

  if [ -z "${BOOT_DISPLAY_STARTED:-}" ]; then
    # The server picks a free display itself and writes its number when it is
    # ready: a number chosen here could be another session's (a chroot shares
    # the host's abstract sockets), and its windows would be driven instead.
    local number_file=$prefix.display
    rm -f "$number_file"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" </dev/null >/dev/null 2>&1 &
    BOOT_XVFB_PID=$!
    # A busy machine can take seconds.
    for _ in $(seq 300); do [ -s "$number_file" ] && break; sleep 0.1; done
    if [ ! -s "$number_file" ]; then
      echo "wine-env.sh: the X server did not start" >&2
      return 1
    fi
    export DISPLAY=":$(head -n 1 "$number_file")"
    export BOOT_DISPLAY_STARTED=1
    rm -f "$number_file"
  fi

  wine_server_start
  # The services must start with no pipe attached, or a harness that captures
  # a Wine program's output waits for ever.
  "$WINE_LOADER" wineboot -i </dev/null >/dev/null 2>&1 || true
  "$WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true
  # Wine closes its desktop a second after the last program on it has gone,
  # and starts it again for the next window; a Windows session's desktop
  # stays. The tests' holder keeps it up until wine_stop.
  local holder=$prefix/../tests/gui/desktopholder.exe
  if [ -f "$holder" ]; then
    "$WINE_LOADER" "$holder" </dev/null >/dev/null 2>&1 &
  fi

  # M: is a scratch folder of the build, for tests of a depot at a drive root.
  # Only once the prefix exists: a dosdevices folder made before it stalls
  # the prefix's first boot.
  mkdir -p "$prefix/../driveroot"
  ln -sfn "$(cd "$prefix/../driveroot" && pwd)" "$WINEPREFIX/dosdevices/m:"
}

# The prefix's Wine server, persistent, and up before any Wine program starts.
# A program that comes first starts a server of its own, which Debian's
# wrapper makes exit the moment no program runs (-p0); a program that starts
# while such a server shuts down ends at once with nothing said (the failures
# in 0.02 s of tests under load). Run in the foreground (-f) so that its id is
# ours to stop.
wine_server_start() {
  # A server that an earlier, interrupted run of this prefix left.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  BOOT_WINESERVER_PID=$!
  # Up once its socket is there, in the folder the server works in.
  local dir
  for _ in $(seq 600); do
    dir=$(readlink "/proc/$BOOT_WINESERVER_PID/cwd" 2>/dev/null) || break
    [ -S "$dir/socket" ] && return 0
    sleep 0.1
  done
  echo "wine-env.sh: the Wine server of $WINEPREFIX did not start" >&2
  return 1
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "${BOOT_WINESERVER_PID:-}" ]; then
    kill "$BOOT_WINESERVER_PID" 2>/dev/null || true
    wait "$BOOT_WINESERVER_PID" 2>/dev/null || true
    unset BOOT_WINESERVER_PID
  fi
  if [ -n "${BOOT_XVFB_PID:-}" ]; then
    kill "$BOOT_XVFB_PID" 2>/dev/null || true
    unset BOOT_XVFB_PID BOOT_DISPLAY_STARTED
  fi
}
