# Sourced by scripts/test after wine-env.sh, wine-prefix.sh and display.sh:
# desktop lanes, each an Xvfb, a Wine prefix and a persistent wineserver of
# its own, so that suites which each need a desktop to themselves (their
# Tavolinix windows would take another suite's launches as second instances)
# run side by side in different lanes. Lane 0 is the project's prefix,
# build/wineprefix; lane N>0 build/wineprefix-laneN, made once.
#
# CTest hands lanes out as the resource "desktop" (two slots a lane): a suite
# with RESOURCE_GROUPS "desktop:2" has a lane to itself, a unit test with
# "desktop:1" shares one with another unit test, as they always have.
# scripts/lib/desktop-lane.sh, in every Wine test's process, reads which lane
# CTest gave it.
#
# One more lane, the resource "smalldesktop", has a 1280x720 desktop
# (build/wineprefix-small): for the channel storm, whose time is mostly its
# two thousand fullscreen round trips, each a full-screen redraw. Its first
# blocks take a quarter of their time on a 3840x2160 desktop; the whole storm
# about four fifths (155 s against 195 s on two quiet cores), since its tray
# cycles slow Wine's notification area down as it goes, on any desktop.
TAVOLINIX_SMALL_DESKTOP_SIZE=1280x720
TAVOLINIX_LANE_XVFB_PIDS=()
TAVOLINIX_LANE_PREFIXES=()

# tavolinix_lane_prefix N: prints lane N's Wine prefix.
tavolinix_lane_prefix() {
  if [ "$1" = 0 ]; then echo "$TAVOLINIX_BUILD_DIR/wineprefix"; else echo "$TAVOLINIX_BUILD_DIR/wineprefix-lane$1"; fi
}

# tavolinix_start_lanes COUNT [small]: starts the lanes (and with `small`
# the small one too), writes each one's settings to $TAVOLINIX_LANES_DIR/N.env
# (the small one's to small-0.env) and CTest's resource file to
# $TAVOLINIX_LANES_DIR/resources.json, and leaves this shell in lane 0.
tavolinix_start_lanes() {
  local count=$1 lane slots=() small=()
  export TAVOLINIX_LANES_DIR=$TAVOLINIX_BUILD_DIR/lanes
  rm -rf "$TAVOLINIX_LANES_DIR"
  mkdir -p "$TAVOLINIX_LANES_DIR"
  if [ "${2:-}" = small ]; then
    export WINEPREFIX=$TAVOLINIX_BUILD_DIR/wineprefix-small
    TAVOLINIX_DESKTOP_SIZE=$TAVOLINIX_SMALL_DESKTOP_SIZE tavolinix_start_lane "$TAVOLINIX_LANES_DIR/small-0.env"
    small=('{"id": "0", "slots": 2}')
  fi
  for ((lane = count - 1; lane >= 0; lane--)); do
    WINEPREFIX=$(tavolinix_lane_prefix "$lane")
    tavolinix_start_lane "$TAVOLINIX_LANES_DIR/$lane.env"
    slots+=("{\"id\": \"$lane\", \"slots\": 2}")
  done
  local joined
  joined=$(IFS=,; echo "${slots[*]}")
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktop": [%s], "smalldesktop": [%s]}]}\n' \
    "$joined" "${small[*]}" >"$TAVOLINIX_LANES_DIR/resources.json"
  # Started last, lane 0's display and prefix are this shell's.
}

# tavolinix_start_lane ENV_FILE: starts an Xvfb and a wineserver for the
# prefix in WINEPREFIX (made first if need be) and writes the lane's settings
# to ENV_FILE.
tavolinix_start_lane() {
  tavolinix_start_xvfb
  TAVOLINIX_LANE_XVFB_PIDS+=("$TAVOLINIX_XVFB_PID")
  TAVOLINIX_LANE_PREFIXES+=("$WINEPREFIX")
  tavolinix_ensure_prefix
  tavolinix_start_wineserver
  printf 'export DISPLAY=%q\nexport WINEPREFIX=%q\n' "$DISPLAY" "$WINEPREFIX" >"$1"
}

# Stops every lane's wineserver and Xvfb (only those this shell started).
tavolinix_stop_lanes() {
  local i
  for i in "${!TAVOLINIX_LANE_PREFIXES[@]}"; do
    WINEPREFIX=${TAVOLINIX_LANE_PREFIXES[$i]} wineserver -k 2>/dev/null || true
    kill "${TAVOLINIX_LANE_XVFB_PIDS[$i]}" 2>/dev/null || true
    wait "${TAVOLINIX_LANE_XVFB_PIDS[$i]}" 2>/dev/null || true
  done
  TAVOLINIX_LANE_PREFIXES=()
  TAVOLINIX_LANE_XVFB_PIDS=()
  TAVOLINIX_XVFB_PID=""
}
