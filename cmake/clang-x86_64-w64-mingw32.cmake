# Cross-compiles the Windows host with Debian's clang-19 and lld-19 for MinGW-w64:
# the MinGW-w64 headers and import libraries, GCC's libstdc++ (posix threads
# variant) and the msvcrt.dll runtime, as with GCC, but CodeView debug
# information in PDBs, which Windows debuggers read (cmake/Symbols.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
# windres compiles the .rc files (the version block, the manifest, the icon)
# as for GCC: it takes the GNU resource syntax the project is written in.
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_AR llvm-ar-19)
set(CMAKE_RANLIB llvm-ranlib-19)
set(CMAKE_OBJCOPY llvm-objcopy-19)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld-19)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld-19)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=lld-19)

# CMake sets MINGW only for GCC. The MinGW-only settings of this project (the
# static runtime, -municode, the subsystem version) hold for clang on this
# target just the same: without the static runtime every binary would import
# libstdc++-6.dll and fail to start with 0xC0000135.
set(MINGW 1)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables are Windows programs: CTest runs them through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec)
