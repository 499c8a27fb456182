# Sourced by scripts/test-windows and scripts/demo-windows: a private Xvfb display and a
# Wine prefix of their own, so that nothing of the user's session is touched.
#   wine_desktop_start PREFIX LOG   starts the display (exports DISPLAY) and makes the
#                                   prefix once (exports WINEPREFIX and the like)
#   wine_desktop_stop               ends the prefix's programs and the display
# wine_desktop_fail MESSAGE must be defined by the sourcing script.
wine_desktop_xvfb=
wine_desktop_display_file=

wine_desktop_stop() {
  [ -n "${WINEPREFIX:-}" ] && { timeout 20 wineserver -k >/dev/null 2>&1 || true; }
  if [ -n "$wine_desktop_xvfb" ]; then
    kill "$wine_desktop_xvfb" 2>/dev/null || true
    wait "$wine_desktop_xvfb" 2>/dev/null || true
    wine_desktop_xvfb=
  fi
  [ -n "$wine_desktop_display_file" ] && rm -f "$wine_desktop_display_file"
  return 0
}

wine_desktop_start() {  # PREFIX LOG
  local prefix=$1 log=$2
  export WINEPREFIX=$prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  wine_desktop_display_file=$(mktemp "${TMPDIR:-/tmp}/wine-display.XXXXXX")
  exec 3>"$wine_desktop_display_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >>"$log" 2>&1 &
  wine_desktop_xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$wine_desktop_display_file" ] && break
    kill -0 "$wine_desktop_xvfb" 2>/dev/null || wine_desktop_fail "Xvfb did not start"
    sleep 0.1
  done
  [ -s "$wine_desktop_display_file" ] || wine_desktop_fail "Xvfb gave no display"
  export DISPLAY=:$(head -n 1 "$wine_desktop_display_file")

  # The prefix is made once and kept; a half-made one is made again.
  if [ ! -f "$WINEPREFIX/.recorder-ready" ]; then
    rm -rf "$WINEPREFIX"
    timeout 180 wineboot --init >>"$log" 2>&1 || wine_desktop_fail "wineboot --init failed"
    # No window manager runs on the private display: without this, Wine waits up to two
    # seconds for one at every captioned window that closes.
    timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1 ||
      wine_desktop_fail "the Wine prefix could not be set up"
    timeout 60 wineserver -w >>"$log" 2>&1 || true
    touch "$WINEPREFIX/.recorder-ready"
  fi
  # A crash ends the program at once: Wine's debugger would wait at its crash dialog.
  if [ ! -f "$WINEPREFIX/.recorder-no-debugger" ]; then
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    { timeout 60 wine reg add "$key" /v Debugger /d false /f && timeout 60 wine reg add "$key" /v Auto /d 1 /f; } \
      >>"$log" 2>&1 || wine_desktop_fail "the Wine prefix's debugger could not be turned off"
    timeout 60 wineserver -w >>"$log" 2>&1 || true
    touch "$WINEPREFIX/.recorder-no-debugger"
  fi
}
