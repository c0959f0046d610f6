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
#   ARTIFACTS  folder that receives the screenshots (failure.png when a step fails)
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
require_tools Xvfb wine wineserver wineboot winepath import convert
[[ -f $installer ]] || fail "no installer $installer (cpack makes it)"

xvfb_pid=""
display=""
launcher_pid=""

cleanup() {
    local status=$?
    save_failure_screen "$status"
    [[ -z $launcher_pid ]] || stop "$launcher_pid"
    # This prefix's server only, and with it every Windows process of the prefix.
    [[ -z ${WINEPREFIX:-} ]] || wineserver --kill >/dev/null 2>&1 || true
    [[ -z $xvfb_pid ]] || stop "$xvfb_pid"
    if ((status != 0)) && [[ -s $work/wine.log ]]; then
        log "last lines of the Wine output:"
        tail -n 20 "$work/wine.log" | sed 's/^/    /' >&2
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

rm -rf -- "$work"
mkdir -p -- "$work" "$artifacts"
work=$(realpath -- "$work")
rm -f -- "$artifacts"/*.png

# A private X server on the first free display from 90 up, away from the displays that people
# and other tests take first.
for number in {90..99}; do
    [[ -e /tmp/.X$number-lock ]] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
    xvfb_pid=$!
    x_ready() { [[ -S /tmp/.X11-unix/X$number ]] || ! is_running "$xvfb_pid"; }
    wait_until 15 "X server" x_ready
    if is_running "$xvfb_pid"; then
        display=:$number
        break
    fi
    xvfb_pid=""
done
[[ -n $display ]] || fail "no free X display from :90 to :99"
export DISPLAY=$display
log "X server on $DISPLAY"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM WINEQT_PLUGIN_PATH
wineboot --init >>"$work/wine.log" 2>&1
# Every window in one Wine virtual desktop of the screen's size: Wine itself then manages the
# windows (activation, minimising, maximising) as Windows does, with no X window manager.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$work/wine.log" 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
    >>"$work/wine.log" 2>&1
# The desktop wineboot started is not a virtual one: end it and its server (which saves the
# registry then), so that the next program starts the virtual desktop.
wineboot --shutdown >>"$work/wine.log" 2>&1 || true
wineserver --wait || true

probe() { wine "$probe" "$@" 2>>"$work/wine.log" | tr -d '\r'; }
shot() { import -display "$display" -window root "$artifacts/$1.png"; }

drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/Nuvro Launcher"

log "silent install"
wine "$installer" /S >>"$work/wine.log" 2>&1 || fail "the installer failed"
for file in nuvro-launcher.exe nuvro-company-reader.exe nuvro-settings.exe Qt6Core.dll \
    Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll Uninstall.exe; do
    [[ -f $folder/$file ]] || fail "not installed: $file"
done
shortcut=$(find "$drive_c" -ipath '*/Start Menu/Programs/Nuvro Launcher/Nuvro.lnk' | head -n 1)
[[ -n $shortcut ]] || fail "no Start menu shortcut"
grep -qa 'nuvro-launcher.exe' "$shortcut" || fail "the shortcut does not start the launcher"

# One company database that the client would have to open: without the Firebird client, the
# scan stops at it with the client library's loading error.
mkdir -p "$drive_c/Nuvro/Dados"
printf 'no database\n' >"$drive_c/Nuvro/Dados/Empresa.Nuvro"

title=nuvro-launcher # the program title of nuvro-launcher.exe
read -r screen_width screen_height < <(probe screen)

# Starts the launcher from its folder with start's show option ($1: /max, /min or nothing).
start_launcher() {
    (cd "$folder" && exec wine start /wait "$@" nuvro-launcher.exe) >>"$work/wine.log" 2>&1 &
    launcher_pid=$!
}

# The error box's text, copied from it with Ctrl+C as a user can; then OK (Enter) closes it.
# With "first", the screen must not be on the screen yet while the box is.
expect_error_box() {
    local text=$1 shot_name=$2 order=${3:-} copied
    probe wait "$title" 60 normal >/dev/null || fail "no error box \"$text\""
    shot "$shot_name"
    if [[ $order == first ]]; then
        probe absent Nuvro || fail "the screen is shown before the error box \"$text\""
    fi
    copied=$(probe copy "$title") || fail "could not copy the error box's text"
    grep -qxF "$title" <<<"$copied" || fail "error box caption is not $title: $copied"
    grep -qxF "$text" <<<"$copied" || fail "error box does not say \"$text\": $copied"
    probe key "$title" 13 || fail "could not press OK"
    wait_until 10 "closing of the error box" probe absent "$title"
}

# While the screen shows, the program has one taskbar entry, and it reads the program title: the
# screen, captioned "Nuvro", is owned by the window that carries it.
taskbar_reads_title() {
    local entries
    entries=$(probe taskbar)
    [[ $(grep -cxF "$title" <<<"$entries") == 1 ]] && ! grep -qxF Nuvro <<<"$entries"
}
expect_taskbar_entry() {
    wait_until 10 "one taskbar entry \"$title\" and none \"Nuvro\"" taskbar_reads_title
    log "taskbar: $(probe taskbar | tr '\n' '|')"
}

# Reads the screen's frame in state $1 into left, top, width and height.
read_screen_frame() {
    local frame
    frame=$(probe wait Nuvro 30 "$1") || fail "no screen titled Nuvro ($1)"
    read -r left top width height _ <<<"$frame"
}

# The frame centred on the display. The launcher centres the frame the system reports before
# the first show; Wine then draws a frame a pixel narrower on each side and up to four pixels
# lower in its caption (3/22/3/3 drawn against 4/26/4/4 reported), so the frame it gives back
# may sit up to two pixels off. Windows draws the frame it reports.
expect_centred() {
    local dx=$((left - (screen_width - width) / 2)) dy=$((top - (screen_height - height) / 2))
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) ||
        fail "$1 not centred: ${width}x${height} at $left,$top on ${screen_width}x${screen_height}"
}

# pixel_is SHOT X Y white|light: whether the pixel at X,Y of screenshot SHOT is white, or light
# (each channel at least 200, as a button's face is in any style).
pixel_is() {
    local hex r g b
    hex=$(convert "$artifacts/$1.png" -crop "1x1+$2+$3" -depth 8 -format '%[hex:p{0,0}]' info:) ||
        return 1
    r=$((16#${hex:0:2})) g=$((16#${hex:2:2})) b=$((16#${hex:4:2}))
    case $4 in
    white) ((r == 255 && g == 255 && b == 255)) ;;
    light) ((r >= 200 && g >= 200 && b >= 200)) ;;
    *) return 1 ;;
    esac
}

expect_exit_zero() {
    local status=0
    wait "$launcher_pid" || status=$?
    launcher_pid=""
    ((status == 0)) || fail "the launcher ended with exit code $status"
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
probe close Nuvro
wait_until 20 "end of the launcher" probe absent Nuvro
expect_exit_zero

log "maximised start (start /max)"
start_launcher /max
expect_error_box "Unable to Load fbclient.dll." maximised-error-box first
read_screen_frame maximised
log "maximised frame ${width}x${height} at $left,$top"
expect_taskbar_entry
((width >= screen_width && height >= screen_height)) ||
    fail "maximised frame ${width}x${height} does not cover the ${screen_width}x${screen_height} screen"
# The list and the button are anchored left and right: near the right edge of the client area,
# where the window's black background would be had they kept their width, their rows show the
# list's white and the button's face. The window may report its new state before it has painted
# in it, so the screen is looked at until it shows them.
read -r client_left client_top client_width _ < <(probe client Nuvro)
edge=$((client_left + client_width - 20))
widened() {
    shot maximised && pixel_is maximised "$edge" $((client_top + 300)) white &&
        pixel_is maximised "$edge" $((client_top + 523)) light
}
wait_until 10 "widened list and button at x $edge of the maximised screen" widened
probe close Nuvro
wait_until 20 "end of the launcher" probe absent Nuvro
expect_exit_zero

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
probe close Nuvro
wait_until 20 "end of the launcher" probe absent Nuvro
expect_exit_zero

log "silent uninstall"
wine "$folder/Uninstall.exe" /S >>"$work/wine.log" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself; its work is done when the folder is gone.
for ((i = 0; i < 1200; i++)); do
    [[ -e $folder ]] || break
    sleep 0.05
done
[[ ! -e $folder ]] || fail "left behind after 60 s: $(find "$folder" | head -n 5)"
[[ ! -e $shortcut ]] || fail "the Start menu shortcut is left behind"
log "passed"
