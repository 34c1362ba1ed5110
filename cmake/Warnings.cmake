# tavolinix_warnings: the warning set every target of ours builds with.
add_library(tavolinix_warnings INTERFACE)
if(MSVC)
  target_compile_options(tavolinix_warnings INTERFACE /W4 /WX /permissive-)
  # Our sources are UTF-8: without /utf-8 MSVC reads them in the build
  # machine's code page, and under /WX a Chinese or Korean one fails (C4819).
  target_compile_options(tavolinix_warnings INTERFACE /utf-8)
else()
  target_compile_options(tavolinix_warnings INTERFACE -Wall -Wextra -Wshadow -Werror -pedantic-errors)
endif()

# tavolinix_windows_runtime: one self-contained binary with no MinGW runtime DLL.
add_library(tavolinix_windows_runtime INTERFACE)
target_compile_definitions(tavolinix_windows_runtime INTERFACE
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
if(MINGW)
  # GCC's libstdc++ takes its threads and mutexes from winpthreads: GCC links
  # it by itself, clang must be told (statically, like the rest).
  target_link_options(tavolinix_windows_runtime INTERFACE -static -static-libgcc -static-libstdc++)
  target_link_libraries(tavolinix_windows_runtime INTERFACE pthread)
endif()
