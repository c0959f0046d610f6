#!/usr/bin/env bash
# The real launcher as a screen reader reads it: on a private X server with a session bus of its
# own and the accessibility bus that bus starts, tests/e2e/accessible_tree.py reads the
# launcher's accessible tree through AT-SPI (see there for the runs and what each checks).
#
# usage: accessibility_e2e.sh LAUNCHER ROOT SOURCE_DIR ARTIFACTS
#   LAUNCHER    a launcher built for ROOT (its installation root, emptied and filled here)
#   SOURCE_DIR  the source tree (for scripts/make-company-db and the stub)
#   ARTIFACTS   folder that receives accessible-tree.txt (and failure-accessibility_e2e.png when a
#               step fails)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/e2e_steps.sh"
read_launcher_arguments accessibility_e2e.sh "$@"
require_tools Xvfb xdotool dbus-launch import
# Debian's AT-SPI bindings belong to Debian's own interpreter, whatever python3 comes first on
# the PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing (run scripts/setup)"

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
launcher_pid=""
bus_pid=""
display=""

cleanup() {
    local status=$?
    save_failure_screen "$status"
    # The accessibility bus and its registry end by themselves once the session bus is gone.
    [[ -z $bus_pid ]] || kill -TERM "$bus_pid" 2>/dev/null || true
    stop_session "$status"
    rm -rf -- "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p -- "$artifacts"
rm -f -- "$artifacts/accessible-tree.txt" "$(failure_screen)"

rm -rf -- "$root"
mkdir -p -- "$root/Dados" "$root/Windows"
install -m 755 -- "$source_dir/sample/business-app-stub" "$root/Windows/Nuvro.exe"

screen_width=1024 screen_height=768
start_x_server

use_own_settings
# The identifiers' separators are those of the C locale's short date.
export LC_ALL=C.UTF-8

# A session bus of the test's own; the first program that asks it for the accessibility bus
# starts that bus (at-spi-bus-launcher) and the registry on it.
eval "$(dbus-launch --sh-syntax)"
bus_pid=$DBUS_SESSION_BUS_PID
unset AT_SPI_BUS_ADDRESS
# Qt speaks to the accessibility bus only when told that assistive technology is on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

"$python" "$(dirname "${BASH_SOURCE[0]}")/accessible_tree.py" "$launcher" "$root" "$source_dir" \
    "$artifacts/accessible-tree.txt"
