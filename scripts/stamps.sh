# Sourced by scripts/run.sh and scripts/gen-data.sh: tells without cmake or ninja whether a
# build step has anything to do. Both cost seconds on a loaded machine even with nothing to
# build (ninja re-checks the globbed source folders through cmake on every build), which a
# run with nothing to build should not pay.
#
# A step's stamp is an empty file whose time is the moment the step last *started* and
# succeeded (vy_stamp_begin before the step, vy_stamp_done after it), so a file saved while
# the step ran still counts as changed afterwards. The check compares modification times,
# as ninja does; a new, removed or renamed file changes its folder's time, so folders are
# compared too.

# vy_changed_since <stamp> <path>...: true, printing the reason, when the stamp is missing
# or a file or folder under the paths (those that exist) is newer than it; false when
# nothing changed since the stamp.
vy_changed_since() {
  local stamp=$1 path found
  shift
  if [ ! -f "$stamp" ]; then
    echo "never built"
    return 0
  fi
  local paths=()
  for path in "$@"; do
    [ ! -e "$path" ] || paths+=("$path")
  done
  found=$(find "${paths[@]}" -newer "$stamp" -print -quit)
  if [ -n "$found" ]; then
    echo "$found changed"
    return 0
  fi
  return 1
}

# vy_stamp_begin <stamp>: notes the start of the step (in <stamp>.new).
vy_stamp_begin() {
  mkdir -p "$(dirname "$1")"
  rm -f "$1"
  : >"$1.new"
}

# vy_stamp_done <stamp>: the step begun with vy_stamp_begin succeeded.
vy_stamp_done() {
  mv -f "$1.new" "$1"
}
