# Sourced by the fetch scripts: a cache of checked downloads in the user's cache folder
# (${XDG_CACHE_HOME:-~/.cache}/veyrane-tavrin/downloads), shared by every clone, so a new
# clone on a machine that fetched them before takes them from there instead of the
# network. Files are stored and found by their SHA-256, so only a file with the pinned
# checksum ever comes out of it.
vy_download_cache="${XDG_CACHE_HOME:-$HOME/.cache}/veyrane-tavrin/downloads"

# vy_cache_take <sha256> <destination>: copies the cached file with that checksum to the
# destination and succeeds; fails (quietly) when there is none or it is damaged.
vy_cache_take() {
  local file="$vy_download_cache/$1"
  [ -f "$file" ] || return 1
  cp "$file" "$2.part" 2>/dev/null || return 1
  if [ "$(sha256sum "$2.part" | cut -d' ' -f1)" != "$1" ]; then
    rm -f "$2.part" "$file"
    return 1
  fi
  mv "$2.part" "$2"
}

# vy_cache_keep <sha256> <file>: keeps a checked download for later clones (best effort).
vy_cache_keep() {
  mkdir -p "$vy_download_cache" 2>/dev/null || return 0
  [ -f "$vy_download_cache/$1" ] && return 0
  cp "$2" "$vy_download_cache/$1.part.$$" 2>/dev/null && mv "$vy_download_cache/$1.part.$$" "$vy_download_cache/$1" ||
    rm -f "$vy_download_cache/$1.part.$$"
  return 0
}
