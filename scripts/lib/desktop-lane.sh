# Sourced by a Wine test's process (scripts/wine-exec, scripts/in-desktop-lane)
# before wine-env.sh: takes the display and Wine prefix of the desktop lane
# CTest gave the test (scripts/lib/desktop-lanes.sh), a "desktop" or a
# "smalldesktop" one. Without a lane (CTest run without the resource file) the
# environment stays as it is.
if [ -n "${TAVOLINIX_LANES_DIR:-}" ]; then
  # CTest writes "id:N,slots:S".
  if [ -n "${CTEST_RESOURCE_GROUP_0_DESKTOP:-}" ]; then
    tavolinix_lane=${CTEST_RESOURCE_GROUP_0_DESKTOP#id:}
    source "$TAVOLINIX_LANES_DIR/${tavolinix_lane%%,*}.env"
  elif [ -n "${CTEST_RESOURCE_GROUP_0_SMALLDESKTOP:-}" ]; then
    tavolinix_lane=${CTEST_RESOURCE_GROUP_0_SMALLDESKTOP#id:}
    source "$TAVOLINIX_LANES_DIR/small-${tavolinix_lane%%,*}.env"
  fi
fi
