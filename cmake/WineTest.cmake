# tavolinix_add_wine_test(NAME SOURCES ... [LIBRARIES ...] [TIMEOUT s]):
# one GoogleTest executable, run as one process under Wine (each process start
# costs time, so cases share a process).
function(tavolinix_add_wine_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} gmock_main
    tavolinix_warnings tavolinix_windows_runtime)
  add_dependencies(${name} demo_bundle)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  # One of a desktop lane's two slots (scripts/lib/desktop-lanes.sh): unit
  # tests may share a desktop with each other, not with a harness that needs
  # one to itself.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} RESOURCE_GROUPS desktop:1)
endfunction()
