# The demo application bundle: data/ beside the executables, generated at build
# time so that nothing large is committed. The stand-in engine checks that the
# three entries exist; their content is opaque to the host.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TAVOLINIX_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bin/data)
set(TAVOLINIX_BUNDLE_STAMP ${CMAKE_BINARY_DIR}/bundle.stamp)
add_custom_command(
  OUTPUT ${TAVOLINIX_BUNDLE_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make_demo_bundle.py ${TAVOLINIX_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TAVOLINIX_BUNDLE_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_demo_bundle.py
  COMMENT "Generating the demo application bundle")
add_custom_target(demo_bundle ALL DEPENDS ${TAVOLINIX_BUNDLE_STAMP})
