#!/usr/bin/env bash
# The Debian package on this machine: lintian (errors fail), `apt-get install ./DEB`, the
# installed /usr/bin/nuvro-launcher run under Xvfb against a sample installation in /opt/Nuvro/
# (the end-to-end test's: Enter, then Down and a click, each checked against what the stub
# business application received), `apt-get purge`, and no file or folder of the package left.
# Whatever /opt/Nuvro/ held before is moved aside for the run and put back afterwards.
#
# usage: package_test.sh DEB SOURCE_DIR ARTIFACTS
#   needs root (it re-runs itself with sudo); the package must not be installed already.
set -euo pipefail

if (($# != 3)); then
    echo "usage: package_test.sh DEB SOURCE_DIR ARTIFACTS" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
    exec sudo -- "$0" "$@"
fi
deb=$(realpath -- "$1")
source_dir=$(realpath -- "$2")
artifacts=$3
package=nuvro-launcher
root=/opt/Nuvro

log() { echo "package: $*" >&2; }
fail() {
    log "FAIL: $*"
    exit 1
}
is_installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; }

is_installed && fail "$package is installed already; this test installs and purges it"

work=$(mktemp -d)
aside=""
made_opt=0
installed_by_us=0

cleanup() {
    local status=$?
    if ((installed_by_us)) && is_installed; then
        log "purging $package after a failure"
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
    fi
    # Put /opt/Nuvro/ back as it was: the sample installation goes, the site's returns.
    rm -rf -- "$root"
    if [[ -n $aside ]]; then
        mv -- "$aside/Nuvro" "$root" && rmdir -- "$aside"
    fi
    ((made_opt == 0)) || rmdir -- /opt 2>/dev/null || true
    rm -rf -- "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ ! -d /opt ]]; then
    mkdir /opt
    made_opt=1
fi
if [[ -e $root || -L $root ]]; then
    aside=$(mktemp -d /opt/.Nuvro-aside.XXXXXX)
    mv -- "$root" "$aside/Nuvro"
    log "moved the existing $root aside to $aside/Nuvro for the test"
fi

log "lintian $deb"
lintian --fail-on error -- "$deb" || fail "lintian reports errors"

# Every path the package holds, and which of them exist before it is installed: after the
# purge, none of the others may be left.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' \
    >"$work/paths"
: >"$work/existed"
while IFS= read -r path; do
    if [[ -e $path || -L $path ]]; then
        [[ -d $path && ! -L $path ]] || fail "$path exists before the package is installed"
        echo "$path" >>"$work/existed"
    fi
done <"$work/paths"

log "apt-get install $deb"
installed_by_us=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get install failed"; }
is_installed || fail "$package is not installed after apt-get install"
log "Depends: $(dpkg-query -W -f='${Depends}' "$package")"

[[ ! -e $root ]] || fail "installing the package made $root; that folder belongs to the site"
[[ $(command -v nuvro-launcher) == /usr/bin/nuvro-launcher ]] ||
    fail "nuvro-launcher is not /usr/bin/nuvro-launcher on the PATH"
desktop_entry=/usr/share/applications/$package.desktop
desktop-file-validate "$desktop_entry" || fail "the installed menu entry is not valid"
grep -qx 'Exec=nuvro-launcher' "$desktop_entry" || fail "the menu entry does not start nuvro-launcher"
nuvro-settings --help | grep -q -- '--group' || fail "the installed nuvro-settings does not run"

log "running the installed launcher on a sample installation in $root/"
bash "$source_dir/tests/e2e/launcher_e2e.sh" /usr/bin/nuvro-launcher "$root/" "$source_dir" \
    "$artifacts" || fail "the installed launcher did not start the business application"

log "apt-get purge $package"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
installed_by_us=0
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) || status=""
[[ -z $status || $status == *not-installed ]] || fail "$package is \"$status\" after the purge"

left=()
while IFS= read -r path; do
    grep -qxF -- "$path" "$work/existed" && continue
    [[ ! -e $path && ! -L $path ]] || left+=("$path")
done <"$work/paths"
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
[[ -d $root/Dados && -d $root/Windows ]] || fail "the purge removed the site's folders in $root/"
log "ok: installed, ran, and purged without leaving a file"
