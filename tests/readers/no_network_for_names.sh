#!/usr/bin/env bash
# Runs one company reader test under strace and fails when anything in it set out to reach a
# server: a network socket, or the look-up of a host or of Firebird's service port that comes
# before one. A database file's name must never make the Firebird client try the network.
set -uo pipefail
tests=$1
filter=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# LeakSanitizer cannot work under ptrace; the sanitizer build runs this test all the same.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
strace -f -e trace=socket,connect,open,openat -o "$log" \
    "$tests" --gtest_filter="$filter" --gtest_brief=1
status=$?
if ! grep -q '+++ exited with' "$log"; then
    echo "FAIL: strace recorded no end of the test; is tracing allowed here?" >&2
    exit 1
fi
if grep -E 'AF_INET6?[,}]|"/etc/(services|hosts|resolv\.conf)"' "$log"; then
    echo "FAIL: the test set out to use the network (above)" >&2
    exit 1
fi
echo "no network use was attempted"
exit "$status"
