# Sourced by a Wine test's process (scripts/wine-exec, scripts/in-desktop-lane)
# before wine-env.sh: takes the display and Wine prefix of the desktop lane
# CTest gave the test (scripts/lib/desktop-lanes.sh). Without a lane (CTest
# run without the resource file) the environment stays as it is.
if [ -n "${CTEST_RESOURCE_GROUP_0_DESKTOP:-}" ] && [ -n "${TAVOLINIX_LANES_DIR:-}" ]; then
  # CTest writes "id:N,slots:S".
  tavolinix_lane=${CTEST_RESOURCE_GROUP_0_DESKTOP#id:}
  tavolinix_lane=${tavolinix_lane%%,*}
  source "$TAVOLINIX_LANES_DIR/$tavolinix_lane.env"
fi
