// flutter::PluginRegistry: where plugins get their registrar.
#ifndef TAVOLINIX_HOST_ENGINE_PLUGIN_REGISTRY_H_
#define TAVOLINIX_HOST_ENGINE_PLUGIN_REGISTRY_H_

#include <string>

#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/flutter_desktop_api.h"

namespace tavolinix_client_wrapper {

class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;

  // Returns the registrar handle for the plugin named `plugin_name` (UTF-8),
  // or null when there is no running engine.
  virtual FlutterDesktopPluginRegistrarRef RegistrarForPlugin(const std::string& plugin_name) = 0;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_PLUGIN_REGISTRY_H_
