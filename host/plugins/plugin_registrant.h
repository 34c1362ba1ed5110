// RegisterAllPlugins: the thirteen native plugins, registered with the engine.
#ifndef TAVOLINIX_HOST_PLUGINS_PLUGIN_REGISTRANT_H_
#define TAVOLINIX_HOST_PLUGINS_PLUGIN_REGISTRANT_H_

#include "host/engine/plugin_registry.h"

namespace tavolinix {

// Registers each plugin of the fixed table, in table order: asks `registry`
// for the registrar of the plugin's name and passes whatever handle comes back
// to the plugin's registration function, untested. Call once per engine.
void RegisterAllPlugins(flutter::PluginRegistry* registry);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_PLUGINS_PLUGIN_REGISTRANT_H_
