# Debug symbols that Windows debuggers read, and builds that repeat byte for byte.
#
# Every program and library gets a PDB beside it in bin/ and a CodeView record
# (PDB name, GUID, age) in its debug directory; the dist step also files each
# shipped binary and its PDB into ${TAVOLINIX_SYMBOLS_DIR} in symbol-store layout
# (cmake/ShipBinary.cmake). A minidump holds no module images, and x64 stack
# walking needs each image's unwind tables, so the store keeps the images too.
#
# Repeatable: two builds of one commit in two folders with the same toolchain
# give identical binaries and PDBs. So no build path, clock time or command
# line goes into them: source and build paths are mapped to fixed names, the
# PE timestamp and the PDB GUID are hashes of the content (/Brepro; never 0,
# since symbol stores key binaries by timestamp and size), the debug directory
# names the PDB by its bare file name, and the PDB's own relative paths are
# made absolute against a fixed folder instead of the linker's working folder.
#
# TAVOLINIX_PDB_SOURCE_PATH is that folder, the source root as the PDB names it:
# point a debugger's source path there, or map it to a checkout of the commit.
set(TAVOLINIX_PDB_SOURCE_PATH "C:/tavolinix")
# TAVOLINIX_MAKES_PDBS: the dist step files binaries and PDBs into the store.
# TAVOLINIX_TOOLCHAIN_PACKAGES: the packages whose versions the store records.
set(TAVOLINIX_MAKES_PDBS OFF)
set(TAVOLINIX_TOOLCHAIN_PACKAGES)

if(MSVC)
  # /Z7 keeps the debug information in the objects (no shared compiler PDB,
  # which parallel compiles fill in a varying order); the linker merges it into
  # one PDB per binary. /experimental:deterministic with /pathmap keeps build
  # paths out of __FILE__, the objects and the PDB. With /DEBUG the linker no
  # longer drops unreferenced code and folds identical functions unless told.
  add_compile_options(/Z7 /experimental:deterministic
    "/pathmap:${PROJECT_SOURCE_DIR}=${TAVOLINIX_PDB_SOURCE_PATH}"
    "/pathmap:${PROJECT_BINARY_DIR}=${TAVOLINIX_PDB_SOURCE_PATH}/build")
  add_link_options(/DEBUG:FULL /OPT:REF /OPT:ICF /INCREMENTAL:NO /Brepro /pdbaltpath:%_PDB%
    "/pathmap:${PROJECT_SOURCE_DIR}=${TAVOLINIX_PDB_SOURCE_PATH}"
    "/pathmap:${PROJECT_BINARY_DIR}=${TAVOLINIX_PDB_SOURCE_PATH}/build")
  set(TAVOLINIX_MAKES_PDBS ON)
elseif(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # NOTE: the later of two matching prefix maps wins, so the build folder,
  # which may lie inside the source folder, is mapped after it.
  add_compile_options(-g -gcodeview -gno-codeview-command-line
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build"
    -fdebug-compilation-dir=.)
  # --pdb= writes X.pdb beside X.exe. --strip-debug: lld otherwise copies the
  # DWARF that the MinGW runtime's own objects carry into the shipped binary.
  add_link_options(-Wl,--pdb= -Wl,--strip-debug
    -Wl,-Xlink=-Brepro -Wl,-Xlink=-pdbaltpath:%_PDB%
    "-Wl,-Xlink=-pdbsourcepath:${TAVOLINIX_PDB_SOURCE_PATH}")
  set(TAVOLINIX_MAKES_PDBS ON)
  set(TAVOLINIX_TOOLCHAIN_PACKAGES clang-19 lld-19 llvm-19 g++-mingw-w64-x86-64-posix
    mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 cmake)
elseif(MINGW)
  # GCC writes DWARF, which no Windows debugger reads: its release binaries
  # ship without symbols. scripts/test builds with it to compile only.
  add_link_options($<$<CONFIG:Release>:-s>)
endif()
