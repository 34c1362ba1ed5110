# The one version source. TAVOLINIX_VERSION is the version people read (in the
# executable's version block, the installer's name and the uninstall entry);
# Windows version blocks take four numbers, derived here as
# major.minor.patch.build.
set(TAVOLINIX_VERSION "0.4.26+109")

if(NOT TAVOLINIX_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\+([0-9]+)$")
  message(FATAL_ERROR "TAVOLINIX_VERSION '${TAVOLINIX_VERSION}' is not MAJOR.MINOR.PATCH+BUILD")
endif()
set(TAVOLINIX_FILE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
set(TAVOLINIX_FILE_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")

# `cmake -P cmake/Version.cmake` prints both, for scripts.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${TAVOLINIX_VERSION} ${TAVOLINIX_FILE_VERSION}")
endif()
