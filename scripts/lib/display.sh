# Sourced: starts a private Xvfb and a persistent wineserver, and stops exactly
# those again. Xvfb picks a free display itself (-displayfd), so no fixed
# display number is assumed free.
TAVOLINIX_XVFB_PID=""

# The screen is as large as the prefix's virtual desktop
# (TAVOLINIX_DESKTOP_SIZE, see wine-prefix.sh).
tavolinix_start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${TAVOLINIX_DESKTOP_SIZE:-3840x2160}x24" -nolisten tcp 3>"$fdfile" 2>/dev/null &
  TAVOLINIX_XVFB_PID=$!
  local waited=0
  while [ ! -s "$fdfile" ]; do
    if ! kill -0 "$TAVOLINIX_XVFB_PID" 2>/dev/null || [ "$waited" -ge 100 ]; then
      echo "Xvfb did not start" >&2
      rm -f "$fdfile"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

tavolinix_start_wineserver() {
  # A server left from an earlier run would keep that run's (gone) display
  # for the virtual desktop: end it, so that everything starts on ours.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  # A persistent wineserver saves seconds on every process start.
  wineserver -p >/dev/null 2>&1
  # NOTE: the first Wine process starts the prefix's background services, and
  # they inherit its standard streams. Started here with the streams closed,
  # they cannot hold a test runner's output pipe open after its test exits.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

tavolinix_stop_session() {
  wineserver -k 2>/dev/null || true
  if [ -n "$TAVOLINIX_XVFB_PID" ]; then
    kill "$TAVOLINIX_XVFB_PID" 2>/dev/null || true
    wait "$TAVOLINIX_XVFB_PID" 2>/dev/null || true
    TAVOLINIX_XVFB_PID=""
  fi
}
