# Sourced by the end-to-end test and scripts/demo: a private virtual desktop with an
# accessibility bus. Every daemon stays a child of the sourcing shell and is ended by its
# process id when that shell exits (other tests may run their own desktops beside it).
#
# After sourcing: DISPLAY, DBUS_SESSION_BUS_ADDRESS, DESKTOP_ENV_DIR are exported.

desktop_env_pids=()
DESKTOP_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/desktop-env.XXXXXX")
export DESKTOP_ENV_DIR

desktop_env_stop() {
  local i
  for ((i = ${#desktop_env_pids[@]} - 1; i >= 0; i--)); do
    kill "${desktop_env_pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#desktop_env_pids[@]} - 1; i >= 0; i--)); do
    wait "${desktop_env_pids[i]}" 2>/dev/null || true
  done
  desktop_env_pids=()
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

# The desktop is private: nothing of a surrounding session may leak in.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE GTK_MODULES WAYLAND_DISPLAY
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory XDG_RUNTIME_DIR=$DESKTOP_ENV_DIR
export XDG_CONFIG_HOME=$DESKTOP_ENV_DIR/config XDG_CACHE_HOME=$DESKTOP_ENV_DIR/cache
chmod 700 "$DESKTOP_ENV_DIR"

# Xvfb picks a free display itself and writes its number to the descriptor. Servers that
# start at the same moment can still trip over each other's sockets: a display that takes
# no client is dropped and another one started.
desktop_env_start_x() {
  : >"$DESKTOP_ENV_DIR/display"
  "${desktop_env_daemon[@]}" Xvfb -displayfd 3 -screen 0 "${DESKTOP_ENV_SCREEN:-1280x1024x24}" -nolisten tcp \
    ${DESKTOP_ENV_XVFB_ARGS:-} 3>"$DESKTOP_ENV_DIR/display" >>"$DESKTOP_ENV_DIR/xvfb.log" 2>&1 &
  desktop_env_x_pid=$!
  desktop_env_pids+=($desktop_env_x_pid)
  desktop_env_wait 100 test -s "$DESKTOP_ENV_DIR/display" || return 1
  DISPLAY=:$(head -n1 "$DESKTOP_ENV_DIR/display")
  desktop_env_wait 50 xdpyinfo -display "$DISPLAY"
}
for desktop_env_try in 1 2 3; do
  desktop_env_start_x && break
  echo "desktop_env: display $DISPLAY takes no client; starting another" >&2
  kill "$desktop_env_x_pid" 2>/dev/null || true
  wait "$desktop_env_x_pid" 2>/dev/null || true
  ((desktop_env_try < 3)) || desktop_env_fail "Xvfb did not start"
done
export DISPLAY

"${desktop_env_daemon[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 \
  3>"$DESKTOP_ENV_DIR/bus" >"$DESKTOP_ENV_DIR/dbus.log" 2>&1 &
desktop_env_pids+=($!)
desktop_env_wait 100 test -s "$DESKTOP_ENV_DIR/bus" || desktop_env_fail "dbus-daemon did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$DESKTOP_ENV_DIR/bus")
export DBUS_SESSION_BUS_ADDRESS

"${desktop_env_daemon[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 \
  >"$DESKTOP_ENV_DIR/bus-launcher.log" 2>&1 &
desktop_env_pids+=($!)
# Asking for a name's owner never activates a service, unlike calling it.
desktop_env_has_owner() {
  dbus-send "$1" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$2" | grep -q true
}
desktop_env_wait 100 desktop_env_has_owner --session org.a11y.Bus \
  || desktop_env_fail "the accessibility bus did not start"

desktop_env_a11y_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus \
  /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
# The registry now and then ends at start when many desktops start at once: start it again
# when it has ended without taking its name.
desktop_env_registry_ready() {
  local tenths=100
  until desktop_env_has_owner --bus="$desktop_env_a11y_address" org.a11y.atspi.Registry; do
    kill -0 "$desktop_env_registry_pid" 2>/dev/null || return 1
    ((tenths-- > 0)) || return 1
    sleep 0.1
  done
}
for desktop_env_try in 1 2 3; do
  "${desktop_env_daemon[@]}" /usr/libexec/at-spi2-registryd >>"$DESKTOP_ENV_DIR/registryd.log" 2>&1 &
  desktop_env_registry_pid=$!
  desktop_env_pids+=($desktop_env_registry_pid)
  desktop_env_registry_ready && break
  kill "$desktop_env_registry_pid" 2>/dev/null || true
  ((desktop_env_try < 3)) || desktop_env_fail "at-spi2-registryd did not start"
done
