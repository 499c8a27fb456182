#!/usr/bin/env bash
# Each small tree below breaks one rule; the check must fail on it and name the line.
set -euo pipefail
python=$1 check=$2
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
expect_fail() {  # name, file, line, text the check must print
  rm -rf "${tmp:?}/tree"; mkdir -p "$tmp/tree/$(dirname "$2")"
  printf '%s\n' "$3" >"$tmp/tree/$2"
  if out=$("$python" "$check" "$tmp/tree" 2>&1); then echo "not caught: $1"; exit 1; fi
  grep -qF "$4" <<<"$out" || { echo "$1: unexpected output: $out"; exit 1; }
}
expect_fail "base includes app" base/a.h '#include "app/routes.h"' "app is not below base"
expect_fail "capture includes the service" capture/a.cpp '#include "service/http_service.h"' "service is not below capture"
expect_fail "peers include each other" botgen/a.cpp '#include "recording/list_editing.h"' "recording is not below botgen"
expect_fail "a backend includes the state" platform/linux/a.cpp '#include "state/recorder_state.h"' "a backend uses only"
expect_fail "the core includes a backend" capture/a.cpp '#include "platform/linux/x11_util.h"' "only its own program"
expect_fail "an OS header in the core" recording/a.cpp '#include <windows.h>' "operating-system header"
expect_fail "an OS header in base" base/a.cpp '#include <X11/Xlib.h>' "operating-system header"
echo "every wrong include was caught"
