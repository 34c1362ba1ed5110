/* A library that imports a VC++ runtime DLL, as any binary of a Visual
   Studio build with /MD does: the packaging step must refuse a dist/ that
   holds it without that DLL beside it. Never loaded. */
__declspec(dllimport) int fake_vc_runtime_function(void);

__declspec(dllexport) int runtime_importer_function(void) { return fake_vc_runtime_function(); }
