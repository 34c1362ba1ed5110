# What every binary of ours is built with against memory-safety exploits,
# through tavolinix_windows_runtime (cmake/Warnings.cmake). The image flags
# DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT are the linkers' defaults on
# both toolchains; resources/check_image.py refuses an image without them.
if(MSVC)
  # /GS is on by default. Control-flow guard: indirect calls are checked
  # against the image's table of valid targets.
  target_compile_options(tavolinix_windows_runtime INTERFACE /guard:cf)
  # NOTE: no /CETCOMPAT. It turns on hardware shadow stacks for the whole
  # process, and the engine library runs the Dart VM, which switches stacks
  # and unwinds Dart frames itself, in code loaded from app.so rather than
  # from a PE image; the engine vendor does not mark flutter_windows.dll
  # CET-compatible. Revisit when it does (IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT
  # in its extended DLL characteristics).
  target_link_options(tavolinix_windows_runtime INTERFACE /guard:cf)
elseif(MINGW)
  # Canaries in every function with an array or an address-taken local. The
  # check (__stack_chk_fail, __stack_chk_guard) comes from GCC's libssp,
  # linked statically like the rest of the runtime: MinGW-w64 10 has none.
  target_compile_options(tavolinix_windows_runtime INTERFACE -fstack-protector-strong)
  target_link_libraries(tavolinix_windows_runtime INTERFACE ssp)
endif()
