/* A library built under a VC++ runtime DLL's name (vcruntime140.dll, or the
   debug build's vcruntime140d.dll), only so that the fixture library can
   import from it as a Visual Studio build's binaries do. Never loaded. */
__declspec(dllexport) int fake_vc_runtime_function(void) { return 0; }
