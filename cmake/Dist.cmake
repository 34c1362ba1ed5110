# dist: the shipped layout in ${CMAKE_BINARY_DIR}/dist. Every target that
# belongs there adds itself to TAVOLINIX_DIST_TARGETS (a global property).
# Where the build makes PDBs, the shipped binaries and their PDBs also go into
# ${CMAKE_BINARY_DIR}/symbols in symbol-store layout (cmake/ShipBinary.cmake),
# with the toolchain's versions (toolchain.txt), so that the symbols of a
# release can be rebuilt from its commit with the same toolchain.
set(TAVOLINIX_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(TAVOLINIX_SYMBOLS_DIR ${CMAKE_BINARY_DIR}/symbols)

function(tavolinix_ship target)
  set_property(GLOBAL APPEND PROPERTY TAVOLINIX_DIST_TARGETS ${target})
endfunction()

tavolinix_ship(flutter_windows)

# Deferred to the end of the configure step so that targets added later in
# other folders are shipped too.
function(tavolinix_add_dist_target)
  get_property(targets GLOBAL PROPERTY TAVOLINIX_DIST_TARGETS)
  set(store)
  set(toolchain)
  if(TAVOLINIX_MAKES_PDBS)
    set(store -DSYMBOLS_DIR=${TAVOLINIX_SYMBOLS_DIR} -DPYTHON=${Python3_EXECUTABLE}
      -DSTORE_SCRIPT=${PROJECT_SOURCE_DIR}/scripts/symbol_store.py)
    set(toolchain COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/symbol_store.py
      toolchain ${TAVOLINIX_SYMBOLS_DIR}
      "compiler: ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}"
      --packages ${TAVOLINIX_TOOLCHAIN_PACKAGES})
  endif()
  set(copies)
  foreach(target IN LISTS targets)
    list(APPEND copies COMMAND ${CMAKE_COMMAND}
      -DSOURCE=$<TARGET_FILE:${target}> -DDIST_DIR=${TAVOLINIX_DIST_DIR} ${store}
      -P ${PROJECT_SOURCE_DIR}/cmake/ShipBinary.cmake)
  endforeach()
  if(TAVOLINIX_VC_RUNTIME_DLLS)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${TAVOLINIX_VC_RUNTIME_DLLS} ${TAVOLINIX_DIST_DIR})
  endif()
  add_custom_target(dist ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVOLINIX_DIST_DIR}
    ${copies}
    ${toolchain}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TAVOLINIX_BUNDLE_DIR} ${TAVOLINIX_DIST_DIR}/data
    # Every image: ours must carry the hardening flags, vendors' are reviewed.
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/resources/check_image.py
      --images ${TAVOLINIX_DIST_DIR}
    DEPENDS ${targets} demo_bundle
    COMMENT "Assembling dist/")
  # The executable's resources and header are checked before it ships
  # (resources/CMakeLists.txt).
  add_dependencies(dist tavolinix_image_check)
endfunction()
cmake_language(DEFER CALL tavolinix_add_dist_target)
