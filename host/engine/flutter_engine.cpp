// Implements the engine object: creation from the launch bundle, the
// next-frame slot, font reloads and the plugin registry.
#include "host/engine/flutter_engine.h"

#include <iostream>
#include <utility>
#include <vector>

#include "host/engine/binary_messenger_impl.h"

namespace tavolinix_client_wrapper {
namespace {

// Creates the engine with a properties record filled from the bundle in the
// record's order. The library copies what it needs during the call, so the
// argument array lives only for it; the texts it points to are the bundle's.
FlutterDesktopEngineRef CreateEngine(const tavolinix::LaunchBundle& bundle) {
  std::vector<const char*> arguments;
  arguments.reserve(bundle.entrypointArguments.size());
  for (const std::string& argument : bundle.entrypointArguments) {
    arguments.push_back(argument.c_str());
  }

  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = bundle.assetDirectory.c_str();
  properties.icu_data_path = bundle.icuDataFile.c_str();
  properties.aot_library_path = bundle.aotLibraryFile.c_str();
  // Passed even when empty: the address of an empty text, never null.
  properties.dart_entrypoint = bundle.entrypoint.c_str();
  properties.dart_entrypoint_argc = static_cast<int>(arguments.size());
  properties.dart_entrypoint_argv = arguments.empty() ? nullptr : arguments.data();
  properties.gpu_preference = static_cast<FlutterDesktopGpuPreference>(bundle.engineSetting1);
  properties.ui_thread_policy = static_cast<FlutterDesktopUIThreadPolicy>(bundle.engineSetting2);
  return FlutterDesktopEngineCreate(&properties);
}

}  // namespace

FlutterEngine::FlutterEngine(const tavolinix::LaunchBundle& bundle)
    : engine_(CreateEngine(bundle)) {
  if (engine_) {
    messenger_ = std::make_unique<BinaryMessengerImpl>(FlutterDesktopEngineGetMessenger(engine_));
  }
}

FlutterEngine::~FlutterEngine() {
  if (engine_ && owns_engine_) (void)FlutterDesktopEngineDestroy(engine_);  // Nothing to do on failure.
}

BinaryMessenger* FlutterEngine::messenger() { return messenger_.get(); }

void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  next_frame_callback_ = std::move(callback);
  if (engine_) FlutterDesktopEngineSetNextFrameCallback(engine_, &FlutterEngine::OnNextFrame, this);
}

void FlutterEngine::OnNextFrame(void* user_data) {
  auto* self = static_cast<FlutterEngine*>(user_data);
  // Taken out first: the callable may store the next one.
  const std::function<void()> callback = std::exchange(self->next_frame_callback_, nullptr);
  if (callback) callback();
}

void FlutterEngine::ReloadSystemFonts() {
  if (engine_) FlutterDesktopEngineReloadSystemFonts(engine_);
}

FlutterDesktopPluginRegistrarRef FlutterEngine::RegistrarForPlugin(const std::string& plugin_name) {
  if (!engine_) {
    std::cerr << "Cannot get plugin registrar on an engine that isn't running; call Run first."
              << std::endl;
    return nullptr;
  }
  return FlutterDesktopEngineGetPluginRegistrar(engine_, plugin_name.c_str());
}

FlutterDesktopEngineRef FlutterEngine::RelinquishEngine() {
  owns_engine_ = false;
  return engine_;
}

void FlutterEngine::ForgetEngine() {
  engine_ = nullptr;
  messenger_.reset();
}

}  // namespace tavolinix_client_wrapper
