#!/usr/bin/env bash
# Formats a manual page as man would for a terminal, with every groff warning on, and fails
# when groff has anything to say about it (or when the page is missing or formats to nothing).
#
# usage: check_manual_page.sh GROFF PAGE
set -euo pipefail
groff=$1 page=$2
[[ -s $page ]] || { echo "manual page: $page is missing or empty" >&2; exit 1; }
messages=$(LC_ALL=C.UTF-8 "$groff" -man -Tutf8 -K utf-8 -ww -rLL=80n "$page" 2>&1 >/dev/null)
if [[ -n $messages ]]; then
    echo "manual page: groff warns about $page:" >&2
    echo "$messages" >&2
    exit 1
fi
lines=$(LC_ALL=C.UTF-8 "$groff" -man -Tutf8 -K utf-8 "$page" 2>/dev/null | grep -c .)
((lines > 10)) || { echo "manual page: $page formats to $lines lines" >&2; exit 1; }
