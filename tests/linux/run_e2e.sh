#!/usr/bin/env bash
# The end-to-end test: the real recorder and the GTK test application on a private
# virtual desktop. Arguments: the recorder, the test application, optionally a window
# manager to run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop_env.sh"
# Not exec: the daemons are ended by this shell's exit trap.
/usr/bin/python3 "$here/e2e_test.py" "$@"
