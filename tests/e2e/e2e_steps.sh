# The end-to-end scripts' common steps, sourced by each: messages, failing, waiting for a
# condition, and ending a process of the script's own.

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
