# Sourced by the end-to-end test and scripts/demo: a private virtual desktop with an
# accessibility bus. Every daemon stays a child of the sourcing shell and is ended by its
# process id when that shell exits (other tests may run their own desktops beside it).
#
# After sourcing: DISPLAY, DBUS_SESSION_BUS_ADDRESS, DESKTOP_ENV_DIR and
# DESKTOP_ENV_XVFB_PID and DESKTOP_ENV_A11Y_LAUNCHER_PID (the X server's and the
# accessibility bus launcher's process ids) are exported.

desktop_env_pids=()
DESKTOP_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/desktop-env.XXXXXX")
export DESKTOP_ENV_DIR
chmod 700 "$DESKTOP_ENV_DIR"

desktop_env_stop_daemons() {
  local i
  for ((i = ${#desktop_env_pids[@]} - 1; i >= 0; i--)); do
    kill "${desktop_env_pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#desktop_env_pids[@]} - 1; i >= 0; i--)); do
    wait "${desktop_env_pids[i]}" 2>/dev/null || true
  done
  desktop_env_pids=()
}
desktop_env_stop() {
  desktop_env_stop_daemons
  rm -rf "$DESKTOP_ENV_DIR"
}
trap desktop_env_stop EXIT
trap 'exit 143' TERM INT

# Starts a daemon that ends with this shell even when the shell itself is killed (a
# test runner's timeout): the kernel sends it SIGTERM when its parent dies.
desktop_env_daemon=(setpriv --pdeathsig TERM)

# Polls a command for at most $1 tenths of a second.
desktop_env_wait() {
  local tenths=$1
  shift
  while ! "$@" >/dev/null 2>&1; do
    ((tenths-- > 0)) || return 1
    sleep 0.1
  done
}

desktop_env_fail() {
  echo "desktop_env: $*" >&2
  tail -n 5 "$DESKTOP_ENV_DIR"/*.log >&2 2>/dev/null || true
  exit 1
}

# Asking for a name's owner never activates a service, unlike calling it.
desktop_env_has_owner() {
  dbus-send "$1" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$2" | grep -q true
}

# One attempt at the whole desktop; on failure it says why and returns 1.
desktop_env_up() {
  local run=$DESKTOP_ENV_DIR/run$1
  mkdir -p "$run"
  export XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache

  # Xvfb picks a free display itself and writes its number to the descriptor; it keeps
  # the root window's properties when its last client leaves (-noreset).
  "${desktop_env_daemon[@]}" Xvfb -displayfd 3 -screen 0 "${DESKTOP_ENV_SCREEN:-1280x1024x24}" \
    -nolisten tcp -noreset ${DESKTOP_ENV_XVFB_ARGS:-} 3>"$run/display" >"$run/xvfb.log" 2>&1 &
  desktop_env_pids+=($!)
  # A test may end this X server itself, to see the desktop go away under the recorder.
  export DESKTOP_ENV_XVFB_PID=$!
  desktop_env_wait 100 test -s "$run/display" || { echo "Xvfb did not start" >"$run/why"; return 1; }
  export DISPLAY=:$(head -n1 "$run/display")
  desktop_env_wait 50 xdpyinfo || { echo "display $DISPLAY takes no client" >"$run/why"; return 1; }

  "${desktop_env_daemon[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3>"$run/bus" >"$run/dbus.log" 2>&1 &
  desktop_env_pids+=($!)
  desktop_env_wait 100 test -s "$run/bus" || { echo "dbus-daemon did not start" >"$run/why"; return 1; }
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$run/bus")
  export DBUS_SESSION_BUS_ADDRESS

  # shellcheck disable=SC2086  # a list of arguments
  "${desktop_env_daemon[@]}" /usr/libexec/at-spi-bus-launcher $DESKTOP_ENV_LAUNCHER_ARGS \
    >"$run/bus-launcher.log" 2>&1 &
  desktop_env_pids+=($!)
  export DESKTOP_ENV_A11Y_LAUNCHER_PID=$!
  desktop_env_wait 100 desktop_env_has_owner --session org.a11y.Bus ||
    { echo "the accessibility bus did not start" >"$run/why"; return 1; }
  desktop_env_enable_a11y ||
    { echo "the accessibility flag could not be set" >"$run/why"; return 1; }
  local a11y
  a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress | tr -d ' ')

  "${desktop_env_daemon[@]}" /usr/libexec/at-spi2-registryd >"$run/registryd.log" 2>&1 &
  local registry=$!
  desktop_env_pids+=($registry)
  local tenths=100
  until desktop_env_has_owner --bus="$a11y" org.a11y.atspi.Registry; do
    if ! kill -0 "$registry" 2>/dev/null || ((tenths-- <= 0)); then
      echo "at-spi2-registryd did not start" >"$run/why"
      return 1
    fi
    sleep 0.1
  done

  # Qt finds the accessibility bus through the root window's property, which a real
  # desktop's bus launcher publishes and this one does not.
  xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$a11y" ||
    { echo "the accessibility bus address could not be published" >"$run/why"; return 1; }
}

# The launcher of at-spi2-core 2.62 refuses --a11y=1 (it prints its usage and ends), so
# there the flag that Qt looks at is set on the bus's status once it runs.
DESKTOP_ENV_LAUNCHER_ARGS="--launch-immediately --a11y=1"
# shellcheck disable=SC2086  # a list of arguments
case $(DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent timeout 5 /usr/libexec/at-spi-bus-launcher \
         $DESKTOP_ENV_LAUNCHER_ARGS 2>&1 || true) in
  *usage*) DESKTOP_ENV_LAUNCHER_ARGS="--launch-immediately" ;;
esac
export DESKTOP_ENV_LAUNCHER_ARGS
desktop_env_enable_a11y() {
  case $DESKTOP_ENV_LAUNCHER_ARGS in *--a11y=1*) return 0 ;; esac
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
}

# The desktop is private: nothing of a surrounding session may leak in.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE GTK_MODULES WAYLAND_DISPLAY
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory

# When many desktops start at once, one of them now and then fails to come up whole (the
# registry ends at start, unable to reach its display): that one is ended and started anew.
for desktop_env_try in 1 2 3; do
  desktop_env_up "$desktop_env_try" && break
  echo "desktop_env: $(cat "$DESKTOP_ENV_DIR/run$desktop_env_try/why"); starting the desktop again" >&2
  desktop_env_stop_daemons
  ((desktop_env_try < 3)) || {
    tail -n 5 "$DESKTOP_ENV_DIR/run$desktop_env_try"/*.log >&2 2>/dev/null || true
    desktop_env_fail "no desktop came up"
  }
done
