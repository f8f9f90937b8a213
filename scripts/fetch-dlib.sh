#!/usr/bin/env bash
# Fetches the sources of dlib for the Windows build into .cache/dlib/ (ignored by git):
# Debian's source package of the pinned version, of which only the upstream tarball is
# downloaded (the package's 200 MB model tarball and Debian's packaging are not needed)
# and only its dlib/ folder unpacked, to .cache/dlib/src/dlib. The Windows build
# compiles the parts of dlib the program links from there (cmake/VyDlib.cmake).
#
# The source index comes from this system's own Debian apt source entries, turned from
# binary (deb) into source (deb-src) entries at run time into a private apt state under
# the cache, so the system's apt configuration is left untouched. apt checks the download
# against the signed index; the tarball's SHA-256 is also compared with the value pinned
# below. Idempotent: an unpacked tree of the pinned tarball is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cache="$root/.cache/dlib"
version=19.24+dfsg-1
tarball=dlib_19.24+dfsg.orig.tar.bz2
sha256=66b4263822a2ff91a3e769e501c7d7927a13089e178c1427ec19cb0475823cf6
topdir=dlib-19.24+dfsg

# Unpacks the checked tarball's dlib/ folder into .cache/dlib/src and keeps the tarball
# in the download cache.
unpack() {
  rm -rf "$cache/src.tmp"
  mkdir -p "$cache/src.tmp"
  tar -xjf "$cache/dl/$tarball" -C "$cache/src.tmp" --strip-components=1 "$topdir/dlib"
  [ -f "$cache/src.tmp/dlib/all/source.cpp" ] || { echo "fetch-dlib: no dlib/all/source.cpp in $tarball" >&2; exit 1; }
  touch "$cache/src.tmp/.unpacked-$sha256"
  rm -rf "$cache/src"
  mv "$cache/src.tmp" "$cache/src"
  vy_cache_keep "$sha256" "$cache/dl/$tarball"
  echo "fetch-dlib: dlib $version sources unpacked into .cache/dlib/src"
}

stamp="$cache/src/.unpacked-$sha256"
if [ -f "$stamp" ] && [ -f "$cache/src/dlib/all/source.cpp" ]; then
  echo "fetch-dlib: dlib $version sources present"
  exit 0
fi
mkdir -p "$cache/apt/lists/partial" "$cache/apt/parts" "$cache/dl"
source "$root/scripts/download-cache.sh"
# A tarball with the pinned checksum, downloaded before by this clone or by an earlier one
# (the download cache checks its own), needs no index.
if [ -f "$cache/dl/$tarball" ] && [ "$(sha256sum "$cache/dl/$tarball" | cut -d' ' -f1)" = "$sha256" ]; then
  unpack
  exit 0
fi
if vy_cache_take "$sha256" "$cache/dl/$tarball"; then
  echo "fetch-dlib: $tarball from the download cache"
  unpack
  exit 0
fi

# deb-src entries from the system's Debian entries: deb822 stanzas of *.sources files
# whose URIs are Debian archives, and one-line "deb" entries of *.list files.
rm -f "$cache/apt/parts/"*
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       {
         n = split($0, l, "\n"); debian = 0; binary = 0; out = ""
         for (i = 1; i <= n; i++) {
           if (l[i] ~ /^URIs:/ && l[i] ~ /\/debian(-security)?\/?( |$)/) debian = 1
           if (l[i] ~ /^Types:/) { if (l[i] ~ /[ :]deb( |$)/) binary = 1; l[i] = "Types: deb-src" }
           out = out (i > 1 ? "\n" : "") l[i]
         }
         if (debian && binary) print out
       }' "$f" \
    >"$cache/apt/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*\/debian\(-security\)\?\/\?[[:space:]].*\)$/deb-src \1/p' "$f" \
    >>"$cache/apt/parts/system-src.list"
done
if ! grep -qs 'deb-src' "$cache/apt/parts/"*; then
  echo "fetch-dlib: this system has no Debian apt source entry to derive a deb-src entry from" >&2
  exit 1
fi

apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$cache/apt/parts"
  -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt/cache")
mkdir -p "$cache/apt/cache/archives/partial"
echo "fetch-dlib: reading the Debian source index"
apt-get "${apt_opts[@]}" update -q >/dev/null

# The download list of the source package: 'URI' name size SHA256:hash per file.
line=$(apt-get "${apt_opts[@]}" source --print-uris -q "dlib=$version" 2>/dev/null | grep -F " $tarball " || true)
[ -n "$line" ] || { echo "fetch-dlib: source package dlib=$version has no $tarball" >&2; exit 1; }
uri=$(echo "$line" | awk '{ print $1 }' | tr -d "'")
indexed=$(echo "$line" | awk '{ print $4 }')
[ "$indexed" = "SHA256:$sha256" ] ||
  { echo "fetch-dlib: the index lists $tarball as $indexed, not the pinned SHA256:$sha256" >&2; exit 1; }

if [ ! -f "$cache/dl/$tarball" ] || [ "$(sha256sum "$cache/dl/$tarball" | cut -d' ' -f1)" != "$sha256" ]; then
  echo "fetch-dlib: downloading $tarball"
  rm -f "$cache/dl/$tarball"
  # The cache may lie where apt's unprivileged download user cannot write; the file is
  # checked against the hash either way.
  /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$uri" "$cache/dl/$tarball" "SHA256:$sha256" \
    >/dev/null
fi
[ "$(sha256sum "$cache/dl/$tarball" | cut -d' ' -f1)" = "$sha256" ] ||
  { echo "fetch-dlib: checksum mismatch: .cache/dlib/dl/$tarball" >&2; exit 1; }

unpack
