# cmake -P ShipBinary.cmake: copies one built program or library into dist/ and,
# when the build makes PDBs, files the binary and its PDB into the symbol folder
# in symbol-store layout (scripts/symbol_store.py): outside dist/, for reading
# crash dumps. The shipped binaries carry no debug information of their own
# (cmake/Symbols.cmake). dist/ is rewritten only when its file changes, so that
# an unchanged build leaves it untouched.
#   -DSOURCE=bin/X.exe -DDIST_DIR=... [-DSYMBOLS_DIR=... -DPYTHON=... -DSTORE_SCRIPT=...]
get_filename_component(name "${SOURCE}" NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${SOURCE}" "${DIST_DIR}/${name}"
  COMMAND_ERROR_IS_FATAL ANY)
if(SYMBOLS_DIR)
  execute_process(COMMAND "${PYTHON}" "${STORE_SCRIPT}" add "${SYMBOLS_DIR}" "${SOURCE}"
    COMMAND_ERROR_IS_FATAL ANY)
endif()
