# Sourced by scripts/bench after wine-env.sh: builds another revision's host
# for a side-by-side measurement.

# tavolinix_build_against REV: checks REV out in a worktree of its own
# (build/against/COMMIT/src, kept for the next comparison with the same
# commit), builds its shipped set there with its own scripts/build, and puts
# a dist/ beside it that holds this tree's dist/ with REV's executables in
# place of this tree's: the stand-ins, bundle and tools stay this tree's, so
# that a figure compares hosts. Sets against_commit and against_dist.
tavolinix_build_against() {
  against_commit=$(git -C "$tavolinix_root" rev-parse --verify --quiet "$1^{commit}") || {
    echo "scripts/bench: no commit named $1" >&2
    exit 2
  }
  local folder=$TAVOLINIX_BUILD_DIR/against/${against_commit:0:12}
  local source=$folder/src
  # A worktree whose folder went with a deleted build/ is forgotten first.
  git -C "$tavolinix_root" worktree prune
  if [ ! -e "$source/.git" ]; then
    rm -rf "$source"
    git -C "$tavolinix_root" worktree add --detach "$source" "$against_commit" >/dev/null
  fi
  echo "== building $1 (${against_commit:0:12}) in $source"
  TAVOLINIX_BUILD_DIR=$folder/build TAVOLINIX_SKIP_NATIVE=1 TAVOLINIX_BUILD_TARGETS=dist \
    TAVOLINIX_CMAKE_ARGS=-DTAVOLINIX_BUILD_TESTS=OFF "$source/scripts/build"
  against_dist=$folder/dist
  rm -rf "$against_dist"
  cp -a "$TAVOLINIX_BUILD_DIR/dist" "$against_dist"
  rm -f "$against_dist"/*.exe
  cp "$folder/build/dist/"*.exe "$against_dist/"
}
