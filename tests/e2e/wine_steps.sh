# The Windows end-to-end scripts' common steps under Wine, sourced after e2e_steps.sh: a private
# X server, a Wine prefix of the test's own with one virtual desktop, the window probe, the
# silent install of the launcher, and the launcher's start and end. Each script sets installer,
# probe, work (the prefix's parent) and artifacts first, and keeps xvfb_pid, display and
# launcher_pid for its cleanup.

# start_wine_x_server: a private X server on the first free display from 90 up, away from the
# displays that people and other tests take first. Sets xvfb_pid, display and DISPLAY.
start_wine_x_server() {
    local number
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
}

# make_wine_prefix: a new prefix in $work/prefix whose windows all live in one Wine virtual
# desktop of the screen's size: Wine itself then manages them (activation, minimising,
# maximising) as Windows does, with no X window manager. Sets WINEPREFIX and drive_c.
make_wine_prefix() {
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM WINEQT_PLUGIN_PATH
    wineboot --init >>"$work/wine.log" 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$work/wine.log" 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
        >>"$work/wine.log" 2>&1
    # The desktop wineboot started is not a virtual one: end it and its server (which saves the
    # registry then), so that the next program starts the virtual desktop.
    wineboot --shutdown >>"$work/wine.log" 2>&1 || true
    wineserver --wait || true
    drive_c=$WINEPREFIX/drive_c
}

# wine_cleanup STATUS: this prefix's server only, and with it every Windows process of the
# prefix; the X server; the last Wine output after a failure.
wine_cleanup() {
    if (($1 != 0)); then
        # Whether the launcher and its readers were still there, and in which state, tells a
        # program that never showed a window from one that hung or ended.
        log "the prefix's Windows processes at the failure:"
        ps -eo pid,stat,etime,args | grep -iE '[.]exe' | grep -v 'window-probe' | sed 's/^/    /' >&2 ||
            true
    fi
    [[ -z $launcher_pid ]] || stop "$launcher_pid"
    [[ -z ${WINEPREFIX:-} ]] || wineserver --kill >/dev/null 2>&1 || true
    [[ -z $xvfb_pid ]] || stop "$xvfb_pid"
    if (($1 != 0)) && [[ -s $work/wine.log ]]; then
        log "last lines of the Wine output:"
        tail -n 20 "$work/wine.log" | sed 's/^/    /' >&2
    fi
}

probe() { wine "$probe" "$@" 2>>"$work/wine.log" | tr -d '\r'; }
shot() { import -display "$display" -window root "$artifacts/$1.png"; }

# install_launcher: the installer, silently; checks what it put in place. Sets folder (the
# installation folder), shortcut and title (the program title of nuvro-launcher.exe).
install_launcher() {
    folder="$drive_c/Program Files/Nuvro Launcher"
    log "silent install"
    wine "$installer" /S >>"$work/wine.log" 2>&1 || fail "the installer failed"
    local file
    for file in nuvro-launcher.exe nuvro-company-reader.exe nuvro-settings.exe Qt6Core.dll \
        Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
        Uninstall.exe; do
        [[ -f $folder/$file ]] || fail "not installed: $file"
    done
    shortcut=$(find "$drive_c" -ipath '*/Start Menu/Programs/Nuvro Launcher/Nuvro.lnk' | head -n 1)
    [[ -n $shortcut ]] || fail "no Start menu shortcut"
    grep -qa 'nuvro-launcher.exe' "$shortcut" || fail "the shortcut does not start the launcher"
    title=nuvro-launcher
}

# Starts the launcher from its folder with start's show option ($1: /max, /min or nothing).
start_launcher() {
    (cd "$folder" && exec wine start /wait "$@" nuvro-launcher.exe) >>"$work/wine.log" 2>&1 &
    launcher_pid=$!
}

expect_exit_zero() {
    local status=0
    wait "$launcher_pid" || status=$?
    launcher_pid=""
    ((status == 0)) || fail "the launcher ended with exit code $status"
}

# The title bar's close on the screen: the launcher ends, with exit code 0.
close_screen() {
    probe close Nuvro
    wait_until 20 "end of the launcher" probe absent Nuvro
    expect_exit_zero
}

# The error box's text, copied from it with Ctrl+C as a user can, within 60 s; then OK (Enter)
# closes it.
# With "first", the screen must not be on the screen yet while the box is.
expect_error_box() {
    local text=$1 shot_name=$2 order=${3:-} copied
    # The progress window has the program title too, but no text to copy.
    copy_box() { copied=$(probe copy "$title") && [[ -n $copied ]]; }
    wait_until 60 "an error box \"$text\" to copy" copy_box
    if [[ $order == first ]]; then
        probe absent Nuvro || fail "the screen is shown before the error box \"$text\""
    fi
    # Taken once the box has answered the copy: it has been painted by then.
    shot "$shot_name"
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

# expect_widened SHOT: on the maximised screen, the list and the button are anchored left and
# right: near the right edge of the client area, where the window's black background would be
# had they kept their width, their rows show the list's white and the button's face. The window
# may report its new state before it has painted in it, so the screen is looked at until it
# shows them (as SHOT).
expect_widened() {
    local shot_name=$1 client_left client_top client_width
    read -r client_left client_top client_width _ < <(probe client Nuvro)
    edge=$((client_left + client_width - 20))
    list_row=$((client_top + 300)) button_row=$((client_top + 523))
    widened() {
        shot "$shot_name" && pixel_is "$shot_name" "$edge" "$list_row" white &&
            pixel_is "$shot_name" "$edge" "$button_row" light
    }
    wait_until 10 "widened list and button at x $edge of the maximised screen" widened
}
