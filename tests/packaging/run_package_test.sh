#!/usr/bin/env bash
# The package test on a private virtual desktop. Arguments: the build tree's
# CPackConfig.cmake, the GTK test application.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../linux/desktop_env.sh"
# Not exec: the daemons are ended by this shell's exit trap.
/usr/bin/python3 "$here/package_test.py" "$@"
