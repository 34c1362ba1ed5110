# cmake -P ShipBinary.cmake: copies one built program or library into dist/.
# With STRIP on, what lands in dist/ carries no symbols: they go to
# SYMBOLS_DIR/<name>.debug (for crash analysis, outside dist/), and the shipped
# file names that file in a .gnu_debuglink section. dist/ is rewritten only
# when its file changes, so that an unchanged build leaves it untouched.
#   -DSOURCE=bin/X.exe -DDIST_DIR=... -DSYMBOLS_DIR=... -DSTRIP=0|1 -DOBJCOPY=...
get_filename_component(name "${SOURCE}" NAME)
if(NOT STRIP)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${SOURCE}" "${DIST_DIR}/${name}"
    COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

file(MAKE_DIRECTORY "${SYMBOLS_DIR}")
set(symbols "${SYMBOLS_DIR}/${name}.debug")
set(stripped "${SYMBOLS_DIR}/${name}.stripped")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${SOURCE}" "${symbols}"
  COMMAND_ERROR_IS_FATAL ANY)
# NOTE: the debug link is added from the symbols file's own folder so that the
# section holds its bare name, which debuggers look up beside the binary and
# in their debug folders.
execute_process(COMMAND "${OBJCOPY}" --strip-all --add-gnu-debuglink=${name}.debug
    "${SOURCE}" "${stripped}"
  WORKING_DIRECTORY "${SYMBOLS_DIR}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${stripped}" "${DIST_DIR}/${name}"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${stripped}")
