# dist: the shipped layout in ${CMAKE_BINARY_DIR}/dist. Every target that
# belongs there adds itself to TAVOLINIX_DIST_TARGETS (a global property).
# A Release build ships its binaries stripped; their symbols stay in
# ${CMAKE_BINARY_DIR}/symbols (cmake/ShipBinary.cmake), and bin/ keeps the
# unstripped ones that the tests run.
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
  set(strip $<AND:$<BOOL:${MINGW}>,$<CONFIG:Release>>)
  set(copies)
  foreach(target IN LISTS targets)
    list(APPEND copies COMMAND ${CMAKE_COMMAND}
      -DSOURCE=$<TARGET_FILE:${target}> -DDIST_DIR=${TAVOLINIX_DIST_DIR}
      -DSYMBOLS_DIR=${TAVOLINIX_SYMBOLS_DIR} -DSTRIP=${strip} -DOBJCOPY=${CMAKE_OBJCOPY}
      -P ${PROJECT_SOURCE_DIR}/cmake/ShipBinary.cmake)
  endforeach()
  if(TAVOLINIX_VC_RUNTIME_DLLS)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${TAVOLINIX_VC_RUNTIME_DLLS} ${TAVOLINIX_DIST_DIR})
  endif()
  add_custom_target(dist ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVOLINIX_DIST_DIR}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TAVOLINIX_BUNDLE_DIR} ${TAVOLINIX_DIST_DIR}/data
    DEPENDS ${targets} demo_bundle
    COMMENT "Assembling dist/")
  # The executable's resources and header are checked before it ships
  # (resources/CMakeLists.txt).
  add_dependencies(dist tavolinix_image_check)
endfunction()
cmake_language(DEFER CALL tavolinix_add_dist_target)
