#!/bin/sh
# Runs a command in a network namespace of its own with only the loopback interface up,
# so that the default port 5002 is always free there, whatever the machine runs. As root
# with unshare -n; otherwise in a user namespace of its own as well (unshare -rn).
set -eu
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' own_network "$@"
fi
exec unshare -rn sh -c 'ip link set lo up && exec "$@"' own_network "$@"
