# The end-to-end scripts' common steps, sourced by each: messages, failing, waiting for a
# condition, ending a process of the script's own, the tools check and the failure screenshot.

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

# require_tools TOOL...: fails the test unless every tool is on the PATH.
require_tools() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/setup)"
    done
}

# save_failure_screen STATUS: after a failed run (STATUS not 0) whose X server still runs, the
# whole screen as $artifacts/failure.png. Uses the script's xvfb_pid, display and artifacts.
save_failure_screen() {
    if (($1 != 0)) && [[ -n $xvfb_pid ]] && is_running "$xvfb_pid"; then
        import -display "$display" -window root "$artifacts/failure.png" 2>/dev/null &&
            log "screen at the failure: $artifacts/failure.png"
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
