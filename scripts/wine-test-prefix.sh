#!/usr/bin/env bash
# Prepares the Wine prefix of the Windows tests; run by ctest as the set-up step of the
# Windows test executables. All values go in with one `reg import` (one Wine process;
# a `reg add` per value took most of a minute on a loaded machine).
# - Wine manages no window itself ("Managed"="N"): with no window manager on the test
#   display a managed window waits 2 seconds for one on every hide and destroy, and
#   gets no frame. Unmanaged, Wine draws the frames and nothing waits.
# - The registry values the registry tests read
#   (HKEY_CURRENT_USER\Software\VeyraneTavrinTest), replacing any earlier ones.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-prefix.sh"
build=$(pwd)
export WINEPREFIX
WINEPREFIX=$(vy_prefix_of "$build")
mkdir -p "$WINEPREFIX"
# The tests' prefix copies (scripts/wine-in-copy.sh) that a killed test left behind (no
# test runs yet), with any settings folder a stopped check left unwritable (chattr +i).
chattr -R -i "$build"/test-scratch/wine/*/wine/drive_c/users 2>/dev/null || true
rm -rf "$build/test-scratch/wine"
regFile="$WINEPREFIX/vy-test-values.reg"

# A value of a .reg file: backslashes and quotes escaped.
regText() { local v=${1//\\/\\\\}; printf '"%s"' "${v//\"/\\\"}"; }
# REG_EXPAND_SZ as the .reg file writes it: the UTF-16LE bytes with the closing null.
regExpand() {
  local text=$1 out="hex(2):" i c
  for ((i = 0; i < ${#text}; i++)); do
    printf -v c '%02x' "'${text:i:1}"
    out+="$c,00,"
  done
  printf '%s00,00' "$out"
}

# 5000 characters: 10000 bytes of UTF-16, longer than a first 4096-byte buffer.
long=$(printf 'abcdefghij%.0s' $(seq 1 500))
key='HKEY_CURRENT_USER\Software\VeyraneTavrinTest'
daz="$key\\Daz"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
  # The key and everything under it are replaced.
  printf '[-%s]\r\n\r\n' "$key"
  printf '[%s]\r\n' "$key"
  printf '"Str"=%s\r\n' "$(regText 'hello world')"
  printf '"Expand"=%s\r\n' "$(regExpand '%TEMP%\dir')"
  printf '"Num"=dword:%08x\r\n' 305419896
  printf '"Empty"=""\r\n'
  printf '"Long"=%s\r\n\r\n' "$(regText "$long")"
  printf '[%s\\Sub]\r\n"Deep"=%s\r\n\r\n' "$key" "$(regText inner)"
  # Daz Studio content-library values in the layout of Daz Studio's own keys, under the
  # test key: forward slashes, a value of the wrong type, an overlong path, a gap.
  printf '[%s\\Lib]\r\n' "$daz"
  printf '"NumContentDirs"=dword:%08x\r\n' 5
  printf '"ContentDir0"=%s\r\n' "$(regText 'C:/Daz Lib')"
  printf '"ContentDir1"=dword:%08x\r\n' 5
  printf '"ContentDir2"=%s\r\n' "$(regText "$long")"
  printf '"ContentDir4"=%s\r\n\r\n' "$(regText 'D:\Other\')"
  printf '[%s\\Many]\r\n"NumContentDirs"=dword:%08x\r\n"ContentDir0"=%s\r\n\r\n' "$daz" 500 "$(regText 'C:/x')"
  # A 64-bit count: REG_QWORD 1.
  printf '[%s\\Wide]\r\n"NumContentDirs"=hex(b):01,00,00,00,00,00,00,00\r\n"ContentDir0"=%s\r\n' "$daz" \
    "$(regText 'C:/x')"
} | {
  # A version 5 file is UTF-16LE with a byte-order mark (its hex(2) data is UTF-16 too).
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE
} >"$regFile"
"$here/wine-run.sh" reg import "Z:${regFile//\//\\}" >/dev/null
# The server writes the registry to disk when it ends: wait for that, so that the tests'
# copies of the prefix hold the values. Every Windows test waits for this step.
wineserver -w 2>/dev/null || true
