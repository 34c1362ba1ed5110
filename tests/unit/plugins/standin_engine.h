// Test helper: an engine of the stand-in on the demo bundle.
#ifndef TAVOLINIX_TESTS_UNIT_PLUGINS_STANDIN_ENGINE_H_
#define TAVOLINIX_TESTS_UNIT_PLUGINS_STANDIN_ENGINE_H_

#include "host/engine/flutter_desktop_api.h"

namespace tavolinix::testing {

// An engine created on the demo bundle beside the test executable, destroyed
// with this object unless a view controller took it over.
class StandinEngine {
 public:
  StandinEngine();
  ~StandinEngine();
  StandinEngine(const StandinEngine&) = delete;
  StandinEngine& operator=(const StandinEngine&) = delete;

  FlutterDesktopEngineRef Get() const { return engine_; }
  // Hands the engine to a view controller, which ends it from then on.
  FlutterDesktopEngineRef Release();

 private:
  FlutterDesktopEngineRef engine_ = nullptr;
};

}  // namespace tavolinix::testing

#endif  // TAVOLINIX_TESTS_UNIT_PLUGINS_STANDIN_ENGINE_H_
