# Sourced by the scripts that run Windows executables under Wine: where a build tree's
# Wine prefix is, and how a test takes a private copy of it.
#
# The prefix of a build tree is WINEPREFIX when set, else <build tree>/wineprefix.

# vy_build_tree_of <file or folder>: prints the build tree that holds it (the nearest
# folder upwards with a CMakeCache.txt), or its own folder when none does.
vy_build_tree_of() {
  local start dir
  if [ -d "$1" ]; then start=$(cd "$1" && pwd); else start=$(cd "$(dirname "$1")" && pwd); fi
  dir=$start
  while [ "$dir" != "/" ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" != "/" ] || dir=$start
  printf '%s\n' "$dir"
}

# vy_prefix_of <build tree>: prints the Wine prefix the tree's programs and tests use.
vy_prefix_of() {
  printf '%s\n' "${WINEPREFIX:-$1/wineprefix}"
}

# vy_prefix_copy <prepared prefix> <new folder>: a private copy of a prepared prefix, in
# which a test has its own Wine server, registry and user folders. Wine's DLL folders
# (most of the 700 MB) are hard links: Wine maps them read-only and never writes them
# after the prefix was made, so every copy shares them and a copy costs about 20 MB.
# Fails when the prefix is not prepared.
vy_prefix_copy() {
  local from=$1 to=$2 dll
  if ! vy_prefix_ready "$from"; then
    echo "the Wine prefix $from is not prepared" >&2
    return 1
  fi
  rm -rf "$to"
  mkdir -p "$to"
  tar -C "$from" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/syswow64 \
    --exclude=./drive_c/windows/winsxs -cf - . | tar -C "$to" -xf -
  for dll in system32 syswow64 winsxs; do
    if [ -d "$from/drive_c/windows/$dll" ]; then
      cp -al "$from/drive_c/windows/$dll" "$to/drive_c/windows/"
    fi
  done
}

# vy_prefix_ready <prefix>: true when the prefix was prepared to the end (its stamp, written
# once wineboot and the Wine server have finished; a prefix whose making was interrupted
# has a registry but no stamp, and is made again).
vy_prefix_ready() {
  [ -f "$1/.vy-prepared" ] && [ -f "$1/system.reg" ]
}

# vy_prefix_prepare <prefix>: makes the prefix when it is not ready (wineboot, about 25 s on
# 2 cores), saying so first (on the standard error stream). Serialised by a lock file beside
# the prefix, so that callers at once (run.sh's early start, the build's shader step,
# parallel tests) make it once and the others wait for it.
vy_prefix_prepare() {
  local prefix=$1
  ! vy_prefix_ready "$prefix" || return 0
  mkdir -p "$prefix"
  (
    flock 9
    if ! vy_prefix_ready "$prefix"; then
      echo "Preparing the Wine prefix $prefix (once, about 25 s)" >&2
      WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 \
        wineboot -i >/dev/null 2>&1 || true
      WINEPREFIX=$prefix wineserver -w || true
      [ ! -f "$prefix/system.reg" ] || : >"$prefix/.vy-prepared"
    fi
  ) 9>"$prefix.lock"
}
