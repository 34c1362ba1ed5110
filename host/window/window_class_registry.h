// WindowClassRegistry: the process's one registration of the top-level
// window class "FLUTTER_RUNNER_WIN32_WINDOW".
#ifndef TAVOLINIX_HOST_WINDOW_WINDOW_CLASS_REGISTRY_H_
#define TAVOLINIX_HOST_WINDOW_WINDOW_CLASS_REGISTRY_H_

#include "host/common/window_names.h"

namespace tavolinix {

class WindowClassRegistry {
 public:
  // Returns the process's registry, made on first use and never released.
  static WindowClassRegistry& Instance();

  WindowClassRegistry(const WindowClassRegistry&) = delete;
  WindowClassRegistry& operator=(const WindowClassRegistry&) = delete;

  // Registers the class unless `registered` says it already is, and returns
  // its name. A failed RegisterClassW still counts as registered: the window
  // creation that follows fails instead and reports it.
  const wchar_t* EnsureRegistered();

  // Unregisters the class and clears `registered`, whether or not Windows
  // agreed (it refuses while a window of the class still exists).
  void Unregister();

  // Whether this registry believes the class is registered. Public so that
  // tests can compare it with what Windows reports.
  bool registered = false;

 private:
  WindowClassRegistry() = default;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_WINDOW_WINDOW_CLASS_REGISTRY_H_
