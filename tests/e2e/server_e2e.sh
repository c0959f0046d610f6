#!/usr/bin/env bash
# The real launcher against Debian's real Firebird server, on a real X server, installed as in
# the field: the server's account owns the company files (mode 0660), the launcher runs as the
# ordinary account nuvro-test (outside the server's group), and the database credentials come
# from the system-wide settings file nuvro-settings writes for that account's group. As root.
#
# 1. The right password, the server held still (SIGSTOP) at the launcher's start: while the
#    readers wait on it, neither the launcher nor any reader shows the password in its command
#    line or environment. Then the list, and Enter starts the company listed first.
# 2. A wrong password, then none: the error box, once, before the screen (kept as
#    server-error-box.png: Qt copies a message box's text with Ctrl+C only on Windows, so its
#    text, the server's own message, is checked by server_tests over the same scan); OK, then
#    the connection screen holds the focus, and closing it ends the launcher with exit code 0,
#    starting nothing.
# Nothing the launcher writes to standard error holds the password.
#
# usage: server_e2e.sh LAUNCHER ROOT SOURCE_DIR SETTINGS_TOOL ARTIFACTS
set -euo pipefail

if (($# != 5)); then
    echo "usage: server_e2e.sh LAUNCHER ROOT SOURCE_DIR SETTINGS_TOOL ARTIFACTS" >&2
    exit 2
fi
launcher=$1
root=${2%/}
[[ $root == /* ]] || root=$PWD/$root
source_dir=$3
settings_tool=$4
artifacts=$5

source "$(dirname "${BASH_SOURCE[0]}")/e2e_steps.sh"
require_tools Xvfb xdotool xwininfo xprop openbox import setpriv
(($(id -u) == 0)) || fail "needs root: the server runs as firebird, the launcher as nuvro-test"
account=nuvro-test
getent passwd "$account" >/dev/null || fail "no account $account (run scripts/setup)"
server_script=$source_dir/tests/support/firebird-test-server
password="Server's right pass 7"

work=$(mktemp -d)
chmod 711 "$work"
xvfb_pid=""
wm_pid=""
launcher_pid=""
server_pid=""
display=""

cleanup() {
    local status=$?
    save_failure_screen "$status"
    stop_session "$status"
    if [[ -n $server_pid ]]; then
        kill -CONT "$server_pid" 2>/dev/null || true
        "$server_script" stop "$server_pid"
    fi
    rm -rf -- "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p -- "$artifacts"
rm -f -- "$artifacts/server-launcher.png" "$artifacts/server-error-box.png" "$(failure_screen)"

# The server of this run.
printf '%s\n' "$password" | "$server_script" prepare "$work/server" >/dev/null
server_pid=$("$server_script" start "$work/server")
log "Firebird server $server_pid on 127.0.0.1:3050"

# The installation: two company files of the server's, the stub business application in a
# program folder the account may write its record to.
rm -rf -- "$root"
mkdir -p -- "$root/Dados" "$root/Windows"
chmod 755 -- "$root" "$root/Dados"
export FIREBIRD_LOCK=$work/make-lock
mkdir -m 700 -- "$FIREBIRD_LOCK"
"$source_dir/scripts/make-company-db" --name "Padaria São João" --id "11.222.333/0001-81" \
    "$root/Dados/PadariaSaoJoao.Nuvro" >/dev/null
"$source_dir/scripts/make-company-db" --name "Oficina do Bairro" --id "123.456.789-09" \
    "$root/Dados/OficinaDoBairro.Nuvro" >/dev/null
unset FIREBIRD_LOCK
chown firebird:firebird -- "$root/Dados/"*.Nuvro
chmod 660 -- "$root/Dados/"*.Nuvro
install -m 755 -- "$source_dir/sample/business-app-stub" "$root/Windows/Nuvro.exe"
chown "$account" -- "$root/Windows"
record=$root/Windows/started.log
program_folder=$(cd -- "$root/Windows" && pwd -P)
mapfile -t listed < <(ls -U1 -- "$root/Dados" | grep '\.Nuvro$')

# The account's session: a home, a runtime folder, the system-wide settings under
# XDG_CONFIG_DIRS.
mkdir -p -- "$work/home/.config" "$work/xdg/Nuvro"
mkdir -m 700 -- "$work/runtime"
chown -R "$account:" -- "$work/home" "$work/runtime"
chmod 755 -- "$work/xdg" "$work/xdg/Nuvro"
settings_file=$work/xdg/Nuvro/Nuvro.ini
write_settings() {
    printf '%s\n' "$1" | "$settings_tool" --file "$settings_file" --user-name SYSDBA \
        --group "$account" >/dev/null 2>&1 || fail "nuvro-settings failed"
}

screen_width=1024 screen_height=768
start_x_server
start_window_manager

# The launcher as the account, its environment that of a desktop session of its own.
start_launcher() {
    rm -f -- "$record"
    env -i PATH=/usr/bin:/bin HOME="$work/home" USER="$account" LOGNAME="$account" \
        DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_CONFIG_DIRS="$work/xdg" LANG=C.UTF-8 NUVRO_STUB_SHOW=0 \
        setpriv --reuid="$account" --regid="$account" --init-groups -- "$launcher" \
        >"$work/launcher.log" 2>&1 &
    launcher_pid=$!
}

# The launcher and every process below it.
launcher_tree() {
    local pid=$1 child
    echo "$pid"
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do launcher_tree "$child"; done
}

# wait_until_quietly SECONDS COMMAND...: as wait_until, but false when the time is up.
wait_until_quietly() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        (($(now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

window=""
screen_is_shown() {
    is_running "$launcher_pid" || fail "the launcher ended before showing its screen"
    window=$(xdotool search --onlyvisible --name '^Nuvro$' 2>/dev/null | head -n 1)
    [[ -n $window ]] && [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]
}

check_standard_error() {
    ! grep -qF -- "$password" "$work/launcher.log" || fail "the password is in the launcher's output"
}

# 1. The right password.
write_settings "$password"
kill -STOP "$server_pid"
start_launcher
# A reader waits on the server once its connection to the held server is made: the kernel
# completes it, and nothing the reader sends is answered until the server goes on.
reader_waits() {
    is_running "$launcher_pid" || fail "the launcher ended while the server was held"
    local tree connected
    tree=$(launcher_tree "$launcher_pid")
    connected=$(ss -Htnp state established '( dport = :3050 )' 2>/dev/null |
        grep -oE 'pid=[0-9]+' | cut -d= -f2)
    [[ -n $connected ]] && grep -qxF -f <(echo "$connected") <<<"$tree"
}
wait_until 60 "a reader waiting on the server" reader_waits
checked=0
for pid in $(launcher_tree "$launcher_pid"); do
    for entry in cmdline environ; do
        if grep -qaF -- "$password" "/proc/$pid/$entry" 2>/dev/null; then
            fail "the password is in /proc/$pid/$entry ($(tr '\0' ' ' <"/proc/$pid/cmdline"))"
        fi
    done
    checked=$((checked + 1))
done
log "no password in the command line or environment of $checked processes (launcher and readers)"
kill -CONT "$server_pid"
wait_until 60 "the connection screen with the list" screen_is_shown
import -window root "$artifacts/server-launcher.png" 2>/dev/null || true
xdotool key Return
wait_until 60 "end of the launcher after Enter" eval '! is_running "$launcher_pid"'
code=0
wait "$launcher_pid" || code=$?
launcher_pid=""
((code == 0)) || fail "the launcher ended with exit code $code"
record_complete() { grep -qx -- '--' "$record" 2>/dev/null; }
wait_until 60 "start of the business application" record_complete
grep -qxF -- "argument: $root/Dados/${listed[0]}" "$record" ||
    fail "Enter did not start the company of ${listed[0]}: $(cat -- "$record")"
check_standard_error
log "ok: the right password lists the server's companies; Enter started ${listed[0]}"

# 2. A wrong password, then none.
for login in "wrong pass" ""; do
    write_settings "$login"
    start_launcher
    box=""
    box_is_shown() {
        is_running "$launcher_pid" || fail "the launcher ended before its error box"
        local candidate
        # The progress window has the same caption; the box is a dialog.
        for candidate in $(xdotool search --onlyvisible --name '^nuvro-launcher-server$' 2>/dev/null); do
            [[ $(xdotool getwindowfocus 2>/dev/null) == "$candidate" ]] || continue
            xprop -id "$candidate" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
                continue
            box=$candidate
            return 0
        done
        return 1
    }
    wait_until 60 "the error box" box_is_shown
    [[ -z $(xdotool search --onlyvisible --name '^Nuvro$' 2>/dev/null) ]] ||
        fail "the screen is shown before the error box"
    [[ -z $login ]] || import -window root "$artifacts/server-error-box.png" 2>/dev/null || true
    # The box takes keys a moment after the window manager has given it the focus, a moment
    # nothing outside shows: OK (Enter) again while it is still there, for as long as any wait
    # of this script.
    box_is_gone() { ! xwininfo -id "$box" 2>/dev/null | grep -q 'IsViewable'; }
    box_deadline=$(($(now_ms) + 60000))
    for ((attempt = 1; ; attempt++)); do
        sleep 0.5
        xdotool key Return
        wait_until_quietly 2 box_is_gone && break
        (($(now_ms) < box_deadline)) || fail "the error box is still there after Enter, $attempt times"
        log "the error box is still there after Enter (attempt $attempt)"
    done
    wait_until 60 "the connection screen after the error box" screen_is_shown
    (($(xdotool search --onlyvisible --name '^nuvro-launcher-server$' 2>/dev/null | wc -l) == 0)) ||
        fail "a second error box"
    xdotool key alt+F4
    wait_until 60 "end of the launcher after closing its screen" eval '! is_running "$launcher_pid"'
    code=0
    wait "$launcher_pid" || code=$?
    launcher_pid=""
    ((code == 0)) || fail "the launcher ended with exit code $code"
    [[ ! -e $record ]] || fail "the business application was started: $(cat -- "$record")"
    check_standard_error
    log "ok: password \"$login\": one error box, then the screen; nothing started"
done
