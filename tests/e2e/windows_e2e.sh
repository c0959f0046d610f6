#!/usr/bin/env bash
# The installed Windows launcher under Wine on a real X server, in a Wine prefix of the test's
# own: a silent install of the installer; a normal start, a maximised one (start /max, with the
# list and the button widened) and a minimised one (show command 7, the first show at the
# restore), each reporting the missing Firebird client before the screen appears and ending
# with exit code 0; then a silent uninstall. Screenshots of every step are kept as artifacts.
#
# usage: windows_e2e.sh INSTALLER PROBE WORK ARTIFACTS
#   INSTALLER  nuvro-launcher-<version>-win64.exe
#   PROBE      window-probe.exe (tests/e2e/window_probe_win.cpp)
#   WORK       folder for the Wine prefix (emptied here)
#   ARTIFACTS  folder that receives the screenshots (failure-windows_e2e.png when a step fails)
set -euo pipefail

if (($# != 4)); then
    echo "usage: windows_e2e.sh INSTALLER PROBE WORK ARTIFACTS" >&2
    exit 2
fi
installer=$(realpath -- "$1")
probe=$(realpath -- "$2")
work=$3
artifacts=$4

source "$(dirname "${BASH_SOURCE[0]}")/e2e_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wine_steps.sh"
require_tools Xvfb wine wineserver wineboot winepath import convert
[[ -f $installer ]] || fail "no installer $installer (cpack makes it)"

xvfb_pid=""
display=""
launcher_pid=""

cleanup() {
    local status=$?
    save_failure_screen "$status"
    wine_cleanup "$status"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

rm -rf -- "$work"
mkdir -p -- "$work" "$artifacts"
work=$(realpath -- "$work")
rm -f -- "$artifacts"/*.png

start_wine_x_server
make_wine_prefix
install_launcher

# One company database that the client would have to open: without the Firebird client, the
# scan stops at it with the client library's loading error.
mkdir -p "$drive_c/Nuvro/Dados"
printf 'no database\n' >"$drive_c/Nuvro/Dados/Empresa.Nuvro"

read -r screen_width screen_height < <(probe screen)

# The frame centred on the display. The launcher centres the frame the system reports before
# the first show; Wine then draws a frame a pixel narrower on each side and up to four pixels
# lower in its caption (3/22/3/3 drawn against 4/26/4/4 reported), so the frame it gives back
# may sit up to two pixels off. Windows draws the frame it reports.
expect_centred() {
    local dx=$((left - (screen_width - width) / 2)) dy=$((top - (screen_height - height) / 2))
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) ||
        fail "$1 not centred: ${width}x${height} at $left,$top on ${screen_width}x${screen_height}"
}

log "normal start"
start_launcher
expect_error_box "Unable to Load fbclient.dll." error-box first
read_screen_frame normal
shot screen
expect_centred "the screen"
expect_taskbar_entry
# The entry minimises the program, the screen with it, and its restore brings the screen back.
probe minimise "$title" || fail "could not minimise the taskbar entry"
wait_until 10 "hiding of the screen with the minimised entry" probe absent Nuvro
probe wait "$title" 10 minimised >/dev/null || fail "the taskbar entry is not minimised"
probe restore "$title" || fail "could not restore the taskbar entry"
read_screen_frame normal
expect_centred "the screen after the entry's restore"
expect_taskbar_entry
probe key Nuvro 13
expect_error_box "List index out of bounds (-1)" no-selection
close_screen

log "maximised start (start /max)"
start_launcher /max
expect_error_box "Unable to Load fbclient.dll." maximised-error-box first
read_screen_frame maximised
log "maximised frame ${width}x${height} at $left,$top"
expect_taskbar_entry
((width >= screen_width && height >= screen_height)) ||
    fail "maximised frame ${width}x${height} does not cover the ${screen_width}x${screen_height} screen"
expect_widened maximised
close_screen

log "minimised start (show command 7)"
# A shortcut set to run minimised asks for show command 7, which Wine's start /min does not
# (it asks for 2), so the probe starts the launcher the way the shortcut does.
(exec wine "$probe" run 7 "$(winepath -w "$folder/nuvro-launcher.exe")") >>"$work/wine.log" 2>&1 &
launcher_pid=$!
probe wait "$title" 60 minimised >/dev/null || fail "no minimised taskbar entry"
# Nothing of the first show has happened yet: no error box, no screen.
sleep 2
probe absent Nuvro || fail "the screen is shown before the restore"
probe wait "$title" 0 normal >/dev/null && fail "an error box came before the restore"
shot minimised
probe restore "$title" || fail "could not restore the taskbar entry"
expect_error_box "Unable to Load fbclient.dll." restored-error-box first
read_screen_frame normal
shot restored
expect_centred "the restored screen"
expect_taskbar_entry
close_screen

log "silent uninstall"
wine "$folder/Uninstall.exe" /S >>"$work/wine.log" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself; its work is done when the folder and the
# shortcut are gone (it removes the folder first, the Start menu entries after).
for ((i = 0; i < 1200; i++)); do
    [[ -e $folder || -e $shortcut ]] || break
    sleep 0.05
done
[[ ! -e $folder ]] || fail "left behind after 60 s: $(find "$folder" | head -n 5)"
[[ ! -e $shortcut ]] || fail "the Start menu shortcut is left behind after 60 s"
log "passed"
