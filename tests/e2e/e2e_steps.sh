# The end-to-end scripts' common steps, sourced by each: messages, failing, waiting for a
# condition, ending a process of the script's own, the arguments and the private settings of a
# launcher's run, the tools check, the failure screenshot, and the X session (a private X
# server, a window manager) with the launcher in it.

log() { echo "e2e: $*" >&2; }
fail() {
    log "FAIL: $*"
    exit 1
}

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 50 ms until it succeeds; fails the test
# after SECONDS.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@"; do
        (($(now_ms) < deadline)) || fail "no $what within ${seconds} s"
        sleep 0.05
    done
}

is_running() { kill -0 "$1" 2>/dev/null; }

# read_launcher_arguments SCRIPT ARGUMENT...: the arguments LAUNCHER ROOT SOURCE_DIR ARTIFACTS
# of an end-to-end script named SCRIPT, as launcher, root (absolute, without its last "/"),
# source_dir and artifacts; any other count shows the usage and exits with 2.
read_launcher_arguments() {
    local script=$1
    shift
    if (($# != 4)); then
        echo "usage: $script LAUNCHER ROOT SOURCE_DIR ARTIFACTS" >&2
        exit 2
    fi
    launcher=$1
    root=${2%/}
    [[ $root == /* ]] || root=$PWD/$root
    source_dir=$3
    artifacts=$4
}

# use_own_settings: a home, settings folders and a runtime folder of the script's own in $work.
# No settings files of the user's or the system's: the default account is used, which the
# embedded engine accepts for the database files of the user who made them. The stub business
# application shows no window, and Qt takes the X server.
use_own_settings() {
    mkdir -p "$work/home/.config" "$work/xdg"
    mkdir -m 700 "$work/runtime"
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CONFIG_DIRS=$work/xdg
    export XDG_RUNTIME_DIR=$work/runtime
    export NUVRO_STUB_SHOW=0
    unset QT_QPA_PLATFORM
}

# require_tools TOOL...: fails the test unless every tool is on the PATH.
require_tools() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/setup)"
    done
}

# Where a failed run's screen goes: named after the script, since several scripts share one
# artifacts folder and each clears only its own files when it starts.
failure_screen() {
    echo "$artifacts/failure-$(basename "$0" .sh).png"
}

# save_failure_screen STATUS: after a failed run (STATUS not 0) whose X server still runs, the
# whole screen as failure_screen gives. Uses the script's xvfb_pid, display and artifacts.
save_failure_screen() {
    if (($1 != 0)) && [[ -n $xvfb_pid ]] && is_running "$xvfb_pid"; then
        import -display "$display" -window root "$(failure_screen)" 2>/dev/null &&
            log "screen at the failure: $(failure_screen)"
    fi
}

# Ends a process of ours: TERM, up to 3 s to go, then KILL.
stop() {
    local pid=$1 i
    is_running "$pid" || { wait "$pid" 2>/dev/null || true; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 60; i++)); do
        is_running "$pid" || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# start_x_server: a private X server of screen_width × screen_height on the first free display;
# it writes the number once it takes clients. Sets xvfb_pid, display and DISPLAY; uses $work.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
        3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    display_ready() { grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; }
    wait_until 60 "X server" display_ready
    display=:$(head -n 1 "$work/display")
    export DISPLAY=$display
    log "X server on $DISPLAY"
}

# start_window_manager: openbox with its stock settings on $DISPLAY, once it manages the screen.
# Sets wm_pid.
start_window_manager() {
    openbox --config-file /etc/xdg/openbox/rc.xml >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wm_is_running() {
        is_running "$wm_pid" || fail "openbox ended: $(cat "$work/openbox.log")"
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
    }
    wait_until 60 "window manager" wm_is_running
    log "openbox manages $DISPLAY"
}

# stop_session STATUS: ends the launcher (its output shown after a failed run), the window manager
# and the X server, those of them the script started.
stop_session() {
    if [[ -n $launcher_pid ]]; then
        stop "$launcher_pid"
        if (($1 != 0)) && [[ -s $work/launcher.log ]]; then
            log "launcher output:"
            sed 's/^/    /' "$work/launcher.log" >&2
        fi
    fi
    [[ -z $wm_pid ]] || stop "$wm_pid"
    [[ -z $xvfb_pid ]] || stop "$xvfb_pid"
}
