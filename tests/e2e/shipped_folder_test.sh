#!/usr/bin/env bash
# The folder `cmake --install` gives for Windows: the programs, Qt's three DLLs and the two
# plugins, each stripped, and nothing that needs a DLL the folder or Windows does not have
# (no mingw runtime: libgcc, libstdc++ and winpthread are linked in).
#
# usage: shipped_folder_test.sh BUILD_DIR WORK
set -euo pipefail
build=$1
work=$2
objdump=x86_64-w64-mingw32-objdump

fail() {
    echo "shipped folder: FAIL: $*" >&2
    exit 1
}

rm -rf -- "$work"
cmake --install "$build" --prefix "$work" >/dev/null

expected="Qt6Core.dll
Qt6Gui.dll
Qt6Widgets.dll
nuvro-company-reader.exe
nuvro-launcher.exe
nuvro-settings.exe
platforms/qwindows.dll
styles/qwindowsvistastyle.dll"
actual=$(cd "$work" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $actual == "$expected" ]] || fail "the folder holds:
$actual"

# DLLs that every Windows has; anything else must be in the folder.
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|imm32|winmm|ws2_32|uxtheme|dwmapi|version|netapi32|userenv|mpr|setupapi|shlwapi|crypt32|rpcrt4|msvcrt|d3d9|d3d11|dxgi|dwrite|d2d1|dcomp|wtsapi32|authz|msimg32|comctl32|shcore|ntdll|api-ms-win-.*)\.dll$'
while IFS= read -r file; do
    "$objdump" -h "$work/$file" | grep -q '\.debug_' && fail "$file is not stripped"
    "$objdump" -t "$work/$file" | grep -q 'no symbols' || fail "$file keeps its symbol table"
    while IFS= read -r dll; do
        lower=${dll,,}
        [[ $lower =~ $system_dlls ]] && continue
        [[ -f $work/$dll ]] || fail "$file needs $dll, which the folder does not have"
    done < <("$objdump" -p "$work/$file" | sed -n 's/^\s*DLL Name: //p')
done < <(cd "$work" && find . -type f -name '*.exe' -o -type f -name '*.dll' | sed 's|^\./||')
echo "shipped folder: $(du -sh "$work" | cut -f1), $(wc -l <<<"$expected") files"
