#!/usr/bin/env bash
# The real launcher on a real X server: an installation with two company databases and a stub
# business application that records how it was started. First run, with no window manager:
# Enter starts the company listed first. Second run, under openbox: Down, then a click on
# "Conectar", starts the one listed second. In each run the window, frame included, must appear
# centred on the screen and stay where it appeared, and the launcher must end with exit code 0.
# A screenshot of the first window is kept.
#
# usage: launcher_e2e.sh LAUNCHER ROOT SOURCE_DIR ARTIFACTS
#   LAUNCHER    a launcher built for ROOT (its installation root, emptied and filled here)
#   SOURCE_DIR  the source tree (for scripts/make-company-db and the stub)
#   ARTIFACTS   folder that receives launcher.png (and failure-launcher_e2e.png when a step fails)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/e2e_steps.sh"
read_launcher_arguments launcher_e2e.sh "$@"
require_tools Xvfb xdotool xwininfo xprop openbox import convert

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
launcher_pid=""
display=""

cleanup() {
    local status=$?
    save_failure_screen "$status"
    stop_session "$status"
    rm -rf -- "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p -- "$artifacts"
rm -f -- "$artifacts/launcher.png" "$(failure_screen)"

# The installation: a CNPJ company with an accented name, shown by database, and a CPF company
# that has a settings file, so that its start takes the /Config form.
rm -rf -- "$root"
mkdir -p -- "$root/Dados" "$root/Windows"
"$source_dir/scripts/make-company-db" --name "Padaria São João" --id "11.222.333/0001-81" \
    "$root/Dados/PadariaSaoJoao.Nuvro" >/dev/null
"$source_dir/scripts/make-company-db" --name "Oficina do Bairro" --id "123.456.789-09" \
    "$root/Dados/OficinaDoBairro.Nuvro" >/dev/null
install -m 755 -- "$source_dir/sample/business-app-stub" "$root/Windows/Nuvro.exe"
settings_file=$root/Windows/Nuvro_12345678909.ini
printf '[Nuvro]\n' >"$settings_file"
record=$root/Windows/started.log
program_folder=$(cd -- "$root/Windows" && pwd -P)

# The launcher lists the databases in the order the folder gives them, as readdir does here.
mapfile -t listed < <(ls -U1 -- "$root/Dados" | grep '\.Nuvro$')
((${#listed[@]} == 2)) || fail "expected two databases in $root/Dados, found: ${listed[*]}"

# What the stub must record for the company of the given database file.
expected_record() {
    local parameters words
    case $1 in
    OficinaDoBairro.Nuvro) parameters="/Config $settings_file" ;;
    *) parameters="/Database $root/Dados/$1" ;;
    esac
    # A path is passed on unquoted, so blanks in it would part it into words.
    read -r -a words <<<"$parameters"
    printf 'program: %s\ndirectory: %s\narguments: %d\n' \
        "$root/Windows/Nuvro.exe" "$program_folder" "${#words[@]}"
    printf 'argument: %s\n' "${words[@]}"
    printf -- '--\n'
}

screen_width=1024 screen_height=768
start_x_server

use_own_settings

window=""
geometry_x=0 geometry_y=0

# The client area of a window on the screen: "X Y WIDTH HEIGHT". (xdotool's position counts a
# window manager's frame twice.)
client_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }'
}

# The window manager's frame around a window: "LEFT RIGHT TOP BOTTOM", zeros without one.
frame_extents() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p')
    if [[ -n $extents ]]; then echo "${extents//,/}"; else echo "0 0 0 0"; fi
}

# The whole window, frame included, is centred on the screen (a negative place becomes 0).
check_centred() {
    local x=$1 y=$2 width=$3 height=$4 left right top bottom
    read -r left right top bottom < <(frame_extents "$window")
    local frame_x=$((x - left)) frame_y=$((y - top))
    local frame_width=$((width + left + right)) frame_height=$((height + top + bottom))
    local want_x=$(((screen_width - frame_width) / 2)) want_y=$(((screen_height - frame_height) / 2))
    ((want_x >= 0)) || want_x=0
    ((want_y >= 0)) || want_y=0
    ((frame_x == want_x && frame_y == want_y)) ||
        fail "frame ${frame_width}x${frame_height} (extents $left $right $top $bottom) is at $frame_x,$frame_y, not centred at $want_x,$want_y"
    log "frame ${frame_width}x${frame_height} centred at $frame_x,$frame_y"
}

# Starts the launcher and waits until its window is shown, painted and holds the focus; checks
# that it appeared centred and did not move after.
start_launcher() {
    rm -f -- "$record"
    "$launcher" >"$work/launcher.log" 2>&1 &
    launcher_pid=$!
    # Polled rather than "search --sync", so that a launcher that ends early fails at once.
    # The screen is told apart by its caption and its size; the sizes of other windows so
    # captioned are logged, so a screen of a wrong size is told apart too.
    local seen=""
    window_is_shown() {
        local candidate size
        for candidate in $(xdotool search --onlyvisible --name '^Nuvro$' 2>/dev/null); do
            size=$(client_geometry "$candidate" | awk '{ print $3 "x" $4 }') || continue
            [[ $size == 580x562 ]] && { window=$candidate; return 0; }
            [[ " $seen " == *" $size "* ]] || { seen="$seen $size"; log "a window \"Nuvro\" of $size"; }
        done
        is_running "$launcher_pid" || fail "the launcher ended before showing its window"
        return 1
    }
    wait_until 60 "window named \"Nuvro\" of 580x562" window_is_shown

    local X Y WIDTH HEIGHT
    read -r X Y WIDTH HEIGHT < <(client_geometry "$window")
    geometry_x=$X geometry_y=$Y
    log "window $window at $X,$Y"
    check_centred "$X" "$Y" "$WIDTH" "$HEIGHT"

    # Painted: the list's empty lower part is white (the background is black).
    list_is_painted() {
        import -window root "$work/screen.png" 2>/dev/null || return 1
        local mean
        mean=$(convert "$work/screen.png" -crop "500x80+$((X + 40))+$((Y + 390))" +repage \
            -colorspace Gray -format '%[fx:mean]' info:) || return 1
        awk -v m="$mean" 'BEGIN { exit !(m > 0.97) }'
    }
    wait_until 60 "painted company list" list_is_painted
    has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]; }
    wait_until 60 "keyboard focus in the launcher's window" has_focus

    local now
    now=$(client_geometry "$window")
    [[ $now == "$X $Y $WIDTH $HEIGHT" ]] || fail "the window moved from $X,$Y after it appeared: $now"
}

# Waits for the launcher to end by itself and checks its exit code and the stub's record.
check_started() {
    local database=$1 what=$2
    wait_until 60 "end of the launcher after $what" eval '! is_running "$launcher_pid"'
    local code=0
    wait "$launcher_pid" || code=$?
    launcher_pid=""
    ((code == 0)) || fail "the launcher ended with exit code $code after $what"

    record_complete() { grep -qx -- '--' "$record" 2>/dev/null; }
    wait_until 60 "start of the business application after $what" record_complete
    local expected
    expected=$(expected_record "$database")
    if [[ $(cat -- "$record") != "$expected" ]]; then
        log "expected the stub to record:"
        sed 's/^/    /' <<<"$expected" >&2
        log "it recorded:"
        sed 's/^/    /' -- "$record" >&2
        fail "wrong start after $what"
    fi
    log "ok: $what started the company of ${database}"
}

start_launcher
cp -- "$work/screen.png" "$artifacts/launcher.png"
log "screenshot: $artifacts/launcher.png"
xdotool key Return
check_started "${listed[0]}" "Enter"

start_window_manager
start_launcher
xdotool key Down
# "Conectar" spans x 14..568 and y 495..552 of the client area; click its middle.
xdotool mousemove "$((geometry_x + 291))" "$((geometry_y + 523))" click 1
check_started "${listed[1]}" "Down and a click on Conectar"
