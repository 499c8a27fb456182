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
# Escapes that an older check let through: upward includes in angle brackets, and system
# headers that a list of forbidden ones did not name.
expect_fail "angle brackets up to app" capture/a.cpp '#include <app/routes.h>' "app is not below capture"
expect_fail "angle brackets up to the service" base/a.h '#include <service/http_service.h>' "service is not below base"
expect_fail "angle brackets into a backend" state/a.cpp '#include <platform/linux/x11_util.h>' "only its own program"
expect_fail "xcb in the core" capture/a.cpp '#include <xcb/xcb.h>' "operating-system header"
expect_fail "wayland in the state" state/a.cpp '#include <wayland-client.h>' "operating-system header"
expect_fail "netinet in the service" service/a.cpp '#include <netinet/in.h>' "operating-system header"
expect_fail "pwd.h in app" app/a.cpp '#include <pwd.h>' "operating-system header"
expect_fail "winuser.h in recording" recording/a.cpp '#include <winuser.h>' "operating-system header"
expect_fail "malloc.h beyond its one file" base/other.cpp '#include <malloc.h>' "operating-system header"

# What the core may include passes, and so does any header inside a backend.
rm -rf "${tmp:?}/tree"; mkdir -p "$tmp/tree/base" "$tmp/tree/capture" "$tmp/tree/platform/linux"
printf '%s\n' '#include <vector>' '#include <cstdio>' '#include <boost/asio.hpp>' '#include <nlohmann/json.hpp>' \
  '#include <zlib.h>' '#include <libdeflate.h>' '#include <stb_image.h>' '#include <emmintrin.h>' \
  '#include <base/json_text.h>' >"$tmp/tree/capture/a.cpp"
printf '%s\n' '#include <malloc.h>' >"$tmp/tree/base/free_memory.cpp"
printf '%s\n' '#include <xcb/xcb.h>' '#include <atspi/atspi.h>' '#include <unistd.h>' >"$tmp/tree/platform/linux/a.cpp"
out=$("$python" "$check" "$tmp/tree" 2>&1) || { echo "allowed includes refused: $out"; exit 1; }
echo "every wrong include was caught"
