#include "tests/unit/plugins/standin_engine.h"

#include <utility>

namespace tavolinix::testing {

StandinEngine::StandinEngine() {
  FlutterDesktopEngineProperties properties{};
  // Relative paths: the engine resolves them against the executable's folder,
  // where the build puts the demo bundle.
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\icudtl.dat";
  properties.aot_library_path = L"data\\app.so";
  properties.dart_entrypoint = "";
  engine_ = FlutterDesktopEngineCreate(&properties);
}

StandinEngine::~StandinEngine() {
  if (engine_ != nullptr) (void)FlutterDesktopEngineDestroy(engine_);
}

FlutterDesktopEngineRef StandinEngine::Release() { return std::exchange(engine_, nullptr); }

}  // namespace tavolinix::testing
