#!/usr/bin/env bash
# Prepares the Wine prefix of the Windows tests; run by ctest as the set-up step of the
# Windows test executables.
# - Wine manages no window itself ("Managed"="N"): with no window manager on the test
#   display a managed window waits 2 seconds for one on every hide and destroy, and
#   gets no frame. Unmanaged, Wine draws the frames and nothing waits.
# - The registry values the registry tests read
#   (HKEY_CURRENT_USER\Software\VeyraneTavrinTest), replacing any earlier ones.
set -euo pipefail
run="$(dirname "$0")/wine-run.sh"
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
key='HKCU\Software\VeyraneTavrinTest'
"$run" reg delete "$key" /f >/dev/null 2>&1 || true
"$run" reg add "$key" /v Str /t REG_SZ /d 'hello world' /f >/dev/null
"$run" reg add "$key" /v Expand /t REG_EXPAND_SZ /d '%TEMP%\dir' /f >/dev/null
"$run" reg add "$key" /v Num /t REG_DWORD /d 305419896 /f >/dev/null
"$run" reg add "$key" /v Empty /t REG_SZ /d '' /f >/dev/null
# 5000 characters: 10000 bytes of UTF-16, longer than a first 4096-byte buffer.
long=$(printf 'abcdefghij%.0s' $(seq 1 500))
"$run" reg add "$key" /v Long /t REG_SZ /d "$long" /f >/dev/null
"$run" reg add "$key\\Sub" /v Deep /t REG_SZ /d 'inner' /f >/dev/null
# Daz Studio content-library values in the layout of Daz Studio's own keys, under the
# test key: forward slashes, a value of the wrong type, an overlong path, a gap.
daz="$key\\Daz"
"$run" reg add "$daz\\Lib" /v NumContentDirs /t REG_DWORD /d 5 /f >/dev/null
"$run" reg add "$daz\\Lib" /v ContentDir0 /t REG_SZ /d 'C:/Daz Lib' /f >/dev/null
"$run" reg add "$daz\\Lib" /v ContentDir1 /t REG_DWORD /d 5 /f >/dev/null
"$run" reg add "$daz\\Lib" /v ContentDir2 /t REG_SZ /d "$long" /f >/dev/null
"$run" reg add "$daz\\Lib" /v ContentDir4 /t REG_SZ /d 'D:\Other\' /f >/dev/null
"$run" reg add "$daz\\Many" /v NumContentDirs /t REG_DWORD /d 500 /f >/dev/null
"$run" reg add "$daz\\Many" /v ContentDir0 /t REG_SZ /d 'C:/x' /f >/dev/null
"$run" reg add "$daz\\Wide" /v NumContentDirs /t REG_QWORD /d 1 /f >/dev/null
"$run" reg add "$daz\\Wide" /v ContentDir0 /t REG_SZ /d 'C:/x' /f >/dev/null
# Wait for the server to write the values before another process reads them.
WINEPREFIX="${WINEPREFIX:-$(pwd)/wineprefix}" wineserver -w 2>/dev/null || true
