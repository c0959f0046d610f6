#!/usr/bin/env bash
# The installed Windows launcher under Wine with real companies: the installer, silently, in a
# Wine prefix of the test's own; five company databases in C:\Nuvro\Dados\ (a CNPJ, a CPF, an
# accented name in a WIN1252 column and one in a UTF8 column, a NUMERIC identifier, a file
# name with an accent) served by a real Firebird server of the test's own on 127.0.0.1; the
# Windows program reads them through the test-only Winelib client (tests/wine_client), the
# password being the one nuvro-settings.exe protected. Checked on the drawn screen and through
# the stand-in business application's record:
#   - the list, in the folder's order, with the formatted identifiers (read off the screen);
#   - type-ahead and Enter start C:\Nuvro\Windows\Nuvro.exe with "/Database <file>" unquoted,
#     <file> being the path the launcher listed and sent its reader (an answer names no path),
#     "/Config <settings file>" where the company has one, and the company's own program
#     before either, always in C:\Nuvro\Windows;
#   - the short-date separator of the Windows settings in the CNPJ;
#   - a wrong password gives the server's message;
#   - a maximised start widens the list and the button;
#   - a minimised start (show command 7) whose progress window the user restores while the
#     reading waits on the server (held still) shows the screen, active, once the reading ends,
#     with no second restore;
#   - a damaged page that crashes the engine is reported with the Windows exception code, and
#     the screen stays usable (this run uses the client's embedded engine: a server would die
#     of that page);
#   - two launchers started at once over 55 companies with the embedded engine both list them
#     all, with no error box.
# Screenshots of every step are kept as artifacts.
#
# usage: windows_companies_e2e.sh INSTALLER PROBE STUB CLIENT_DIR SOURCE_DIR ARTIFACTS
#   INSTALLER   nuvro-launcher-<version>-win64.exe
#   PROBE       window-probe.exe (tests/e2e/window_probe_win.cpp)
#   STUB        record_start.exe, the stand-in business application (tests/launch)
#   CLIENT_DIR  the folder of fbclient.dll.so and fbclient.dll (tests/wine_client)
#   SOURCE_DIR  the source tree (for its scripts)
#   ARTIFACTS   folder that receives the screenshots (failure-windows_companies_e2e.png when a
#               step fails)
set -euo pipefail

if (($# != 6)); then
    echo "usage: windows_companies_e2e.sh INSTALLER PROBE STUB CLIENT_DIR SOURCE_DIR ARTIFACTS" >&2
    exit 2
fi
installer=$(realpath -- "$1")
probe=$(realpath -- "$2")
stub=$(realpath -- "$3")
client_dir=$(realpath -- "$4")
source_dir=$(realpath -- "$5")
artifacts=$6

source "$(dirname "${BASH_SOURCE[0]}")/e2e_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wine_steps.sh"
require_tools Xvfb wine wineserver wineboot import convert tesseract isql-fb setpriv
[[ -f /usr/share/tesseract-ocr/5/tessdata/por.traineddata ]] ||
    fail "no Portuguese model for tesseract (package tesseract-ocr-por; run scripts/setup)"
[[ -f $installer ]] || fail "no installer $installer (cpack makes it)"
[[ -f $client_dir/fbclient.dll.so && -f $client_dir/fbclient.dll ]] ||
    fail "no test Firebird client in $client_dir"
(($(id -u) == 0)) || fail "needs root: the Firebird server runs as the account firebird"
server_script=$source_dir/tests/support/firebird-test-server
password="Wine's right pass 8"

# Under /tmp, not in the build tree: the server's account must reach the company files in the
# prefix, and a build tree may sit in a home folder closed to others.
work=$(mktemp -d)
chmod 711 "$work"
xvfb_pid=""
display=""
launcher_pid=""
server_pid=""

cleanup() {
    local status=$?
    save_failure_screen "$status"
    wine_cleanup "$status"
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
rm -f -- "$artifacts"/*.png "$artifacts"/*.txt

printf '%s\n' "$password" | "$server_script" prepare "$work/server" >/dev/null
server_pid=$("$server_script" start "$work/server")
log "Firebird server $server_pid on 127.0.0.1:3050"

# client_root NAME PROVIDERS: a root folder ($FIREBIRD) for the Linux client inside the Wine
# processes: a configuration with those providers, and Debian's messages, plugins and
# character sets.
client_root() {
    local root=$work/client-$1 file
    mkdir -p -- "$root"
    for file in firebird.msg plugins.conf intl; do
        ln -s -- "/usr/lib/x86_64-linux-gnu/firebird/3.0/$file" "$root/$file"
    done
    printf 'Providers = %s\nAuthClient = Srp256, Srp\nWireCrypt = Enabled\n' "$2" \
        >"$root/firebird.conf"
}
# Only the server, through the loopback provider: the Linux client inside Wine then uses
# nothing but a socket.
client_root server Loopback
client_root embedded Engine12
export FIREBIRD=$work/client-server FIREBIRD_LOCK=$work/engine-lock
mkdir -m 700 -- "$FIREBIRD_LOCK"

start_wine_x_server
make_wine_prefix
install_launcher

# The client: the placeholder where Windows keeps a system-wide client, the Winelib library it
# stands for where Wine looks for such libraries.
cp -- "$client_dir/fbclient.dll" "$drive_c/windows/system32/fbclient.dll"
export WINEDLLPATH=$client_dir

data=$drive_c/Nuvro/Dados
programs=$drive_c/Nuvro/Windows
mkdir -p -- "$data" "$programs"
chmod 755 -- "$WINEPREFIX" "$drive_c" "$drive_c/Nuvro" "$data"
make_company() {
    env -u FIREBIRD FIREBIRD_LOCK="$work/make-lock" "$source_dir/scripts/make-company-db" \
        "$@" >/dev/null
}
mkdir -m 700 -- "$work/make-lock"
make_company --name "Loja Modelo" --id "12.345.678/0001-95" "$data/LojaModelo.Nuvro"
make_company --name "Padaria São João" --id "11.222.333/0001-81" --charset WIN1252 \
    "$data/PadariaSãoJoão.Nuvro"
make_company --name "Oficina do Bairro" --id "123.456.789-09" "$data/OficinaDoBairro.Nuvro"
make_company --name "Café Açaí Ltda" --id "45.987.321/0001-10" --charset UTF8 \
    "$data/CafeAcai.Nuvro"
make_company --name "Mercado Central" --id 98765432000198 --id-type "NUMERIC(14,0)" \
    "$data/MercadoCentral.Nuvro"
chown firebird:firebird -- "$data"/*.Nuvro
chmod 660 -- "$data"/*.Nuvro

# What each file shows as its entry, by file name.
declare -A entry=(
    [LojaModelo.Nuvro]="Loja Modelo CNPJ: 12.345.678/0001-95"
    [PadariaSãoJoão.Nuvro]="Padaria São João CNPJ: 11.222.333/0001-81"
    [OficinaDoBairro.Nuvro]="Oficina do Bairro CNPJ: 123.456.789-09"
    [CafeAcai.Nuvro]="Café Açaí Ltda CNPJ: 45.987.321/0001-10"
    [MercadoCentral.Nuvro]="Mercado Central CNPJ: 98.765.432/0001-98"
)
# The folder's order, as the Windows program's own folder search gives it.
mapfile -t listed < <(probe files 'C:\Nuvro\Dados\*.Nuvro')
((${#listed[@]} == 5)) || fail "the folder search gives ${#listed[@]} files: ${listed[*]}"
log "folder order: ${listed[*]}"

# The stand-in business application records each start in C:\Nuvro\started.txt.
cp -- "$stub" "$programs/Nuvro.exe"
export NUVRO_RECORD_START='C:\Nuvro\started.txt'
record=$drive_c/Nuvro/started.txt

write_settings() {
    printf '%s\n' "$1" | wine "$folder/nuvro-settings.exe" --user-name SYSDBA \
        >>"$work/wine.log" 2>&1 || fail "nuvro-settings.exe failed"
    ! grep -aqF -- "$1" "$drive_c/ProgramData/Nuvro/Nuvro.ini" ||
        fail "the password is in the clear in the settings file"
}

# The screen, shown with no error box before it, in state $1 (normal by default).
await_screen() {
    read_screen_frame "${1:-normal}"
    probe absent "$title" || fail "an error box is shown with the screen"
}

# read_list SHOT: the list's rows as the screen shows them, read off screenshot SHOT by OCR
# into the array rows (and SHOT.txt). The list sits at 15,144 in the client area, 552 by 340
# with its frame: the part inside the frame, enlarged, is read with the Portuguese model, which
# knows the accented letters.
read_list() {
    local shot_name=$1 client_left client_top
    read -r client_left client_top _ < <(probe client Nuvro)
    convert "$artifacts/$shot_name.png" -crop "550x338+$((client_left + 16))+$((client_top + 145))" \
        -resize 300% -colorspace Gray "$work/list.png"
    mapfile -t rows < <(tesseract "$work/list.png" - --psm 6 -l por 2>/dev/null |
        sed '/^[[:space:]]*$/d')
    printf '%s\n' "${rows[@]}" >"$artifacts/$shot_name.txt"
}

# expect_list SHOT ENTRY...: the list shows exactly these entries, in this order.
expect_list() {
    local shot_name=$1
    shift
    read_list "$shot_name"
    local expected
    expected=$(printf '%s\n' "$@")
    [[ $(printf '%s\n' "${rows[@]}") == "$expected" ]] ||
        fail "the list on $shot_name.png reads
$(printf '%s\n' "${rows[@]}")
instead of
$expected"
}

# key_then_enter VK: the virtual key VK in the list, then Enter, which starts the selected
# company; the launcher ends with exit code 0.
key_then_enter() {
    rm -f -- "$record"
    probe key Nuvro "$1" || fail "could not press the key $1"
    probe key Nuvro 13 || fail "could not press Enter"
    wait_until 20 "end of the launcher after Enter" eval '! is_running "$launcher_pid"'
    expect_exit_zero
}

# pick LETTER: type-ahead with the letter (its virtual key is its capital's code), then Enter.
pick() { key_then_enter "$(printf '%d' "'$1")"; }

# expect_started PROGRAM ARGUMENT...: the record of the one start: the program with those
# arguments as Windows splits its command line, which holds them unquoted, in C:\Nuvro\Windows.
expect_started() {
    local program=$1 line expected_args
    shift
    wait_until 10 "start of the business application" test -s "$record"
    line=$(sed -n 's/^command line: //p' "$record" | tr -d '\r')
    expected_args=$(printf 'argument: %s\n' "$@")
    (($# > 0)) || expected_args=""
    [[ $(grep '^argument: ' "$record") == "$expected_args" ]] ||
        fail "started with $(cat -- "$record"), not $program $*"
    [[ $line == *"$program"* ]] || fail "did not start $program: $line"
    (($# == 0)) || [[ $line == *" $*" ]] || fail "the arguments are not unquoted in: $line"
    grep -qxF 'directory: C:\Nuvro\Windows' "$record" ||
        fail "not started in C:\\Nuvro\\Windows: $(cat -- "$record")"
}

expected_entries=()
for file in "${listed[@]}"; do expected_entries+=("${entry[$file]}"); done

log "the right password: every company, in the folder's order; type-ahead O and Enter"
write_settings "$password"
start_launcher
await_screen
shot companies
expect_list companies "${expected_entries[@]}"
pick O
expect_started 'C:\Nuvro\Windows\Nuvro.exe' /Database 'C:\Nuvro\Dados\OficinaDoBairro.Nuvro'

log "a file name with an accent, given on as it is"
start_launcher
await_screen
pick P
expect_started 'C:\Nuvro\Windows\Nuvro.exe' /Database 'C:\Nuvro\Dados\PadariaSãoJoão.Nuvro'

log "the company's settings file: /Config; its own program before that"
touch -- "$programs/Nuvro_12345678000195.ini" "$programs/Nuvro_98765432000198.ini"
cp -- "$stub" "$programs/Nuvro_98765432000198.exe"
start_launcher
await_screen
pick L
expect_started 'C:\Nuvro\Windows\Nuvro.exe' /Config 'C:\Nuvro\Windows\Nuvro_12345678000195.ini'
start_launcher
await_screen
pick M
expect_started 'C:\Nuvro\Windows\Nuvro_98765432000198.exe'

log "the short-date separator \".\" of the Windows settings"
wine reg add 'HKCU\Control Panel\International' /v sDate /d . /f >>"$work/wine.log" 2>&1
wine reg add 'HKCU\Control Panel\International' /v sShortDate /d dd.MM.yyyy /f \
    >>"$work/wine.log" 2>&1
start_launcher
await_screen
shot date-separator
expect_list date-separator "${expected_entries[@]//\//.}"
close_screen
wine reg delete 'HKCU\Control Panel\International' /v sDate /f >>"$work/wine.log" 2>&1
wine reg delete 'HKCU\Control Panel\International' /v sShortDate /f >>"$work/wine.log" 2>&1

log "maximised: the list and the button widened"
start_launcher /max
await_screen maximised
expect_widened maximised-companies
close_screen

log "minimised start restored during the reading: the screen, not the minimised entry"
# Held still, the server keeps the readers waiting on their first answer, so the progress
# window is still there, minimised, when the user restores it from the taskbar.
kill -STOP "$server_pid"
(exec wine "$probe" run 7 "$(winepath -w "$folder/nuvro-launcher.exe")") >>"$work/wine.log" 2>&1 &
launcher_pid=$!
probe wait "$title" 60 minimised >/dev/null || fail "no minimised progress window"
probe absent Nuvro || fail "the screen is shown while the reading waits"
probe restore "$title" || fail "could not restore the progress window"
probe wait "$title" 20 normal >/dev/null || fail "the progress window was not restored"
shot restored-progress
kill -CONT "$server_pid"
await_screen
screen_in_front() { [[ $(probe front) == Nuvro ]]; }
wait_until 10 "the screen in front" screen_in_front
expect_taskbar_entry
shot restored-companies
expect_list restored-companies "${expected_entries[@]}"
close_screen

log "a wrong password: the server's message"
write_settings "not the password"
start_launcher
expect_error_box "Your user name and password are not defined. Ask your database administrator to set up a Firebird login." \
    wrong-password first
read_screen_frame normal
shot wrong-password-screen
close_screen

log "a damaged page that crashes the engine (the embedded engine)"
write_settings "$password"
rm -f -- "$programs"/Nuvro_*
damaged=Danificada.Nuvro
env -u FIREBIRD FIREBIRD_LOCK="$work/make-lock" "$source_dir/tests/support/make-hostile-db" \
    --damaged-page "$data/$damaged" >/dev/null
mapfile -t listed < <(probe files 'C:\Nuvro\Dados\*.Nuvro')
before=()
for file in "${listed[@]}"; do
    [[ $file != "$damaged" ]] || break
    before+=("$file")
done
export FIREBIRD=$work/client-embedded
start_launcher
expect_error_box "The database engine stopped while reading C:\\Nuvro\\Dados\\$damaged (exception 0xC0000005)" \
    engine-crash first
read_screen_frame normal
shot engine-crash-screen
# The scan stopped at the damaged file: the companies read before it are listed, none is
# selected (Enter says so), and the keyboard picks one (Home) and starts it.
probe key Nuvro 13
expect_error_box "List index out of bounds (-1)" engine-crash-no-selection
if ((${#before[@]} > 0)); then
    key_then_enter 36 # Home
    expect_started 'C:\Nuvro\Windows\Nuvro.exe' /Database "C:\\Nuvro\\Dados\\${before[0]}"
else
    close_screen
fi

log "two launchers started at once over 55 companies (the embedded engine): both list them all"
# Each launcher's readers open the same files with engines of their own; a file the other
# launcher has open is waited for, so neither stops at an error box.
rm -f -- "$data/$damaged"
# No server to fall back on: only the wait for a held file lets both scans through.
"$server_script" stop "$server_pid"
server_pid=""
for i in $(seq -w 1 50); do
    cp -- "$data/LojaModelo.Nuvro" "$data/Copia$i.Nuvro"
done
start_launcher
first_pid=$launcher_pid
start_launcher
# Both screens shown (each carries one taskbar entry of the program title), and nothing else
# of that title on the screen: no progress window left, no error box.
two_screens() {
    [[ $(probe taskbar | grep -cxF "$title") == 2 ]] && probe absent "$title"
}
wait_until 180 "two screens and no error box" two_screens
shot two-launchers
probe close Nuvro
probe close Nuvro
wait_until 20 "end of both launchers" probe absent Nuvro
expect_exit_zero
launcher_pid=$first_pid
expect_exit_zero
log "passed"
