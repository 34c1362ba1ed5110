// Pins the engine records' x64 layout: a change that would break binary
// compatibility with the vendor's library fails the build here.
#include <cstddef>

#include <gtest/gtest.h>

#include "host/engine/flutter_desktop_api.h"

static_assert(sizeof(void*) == 8, "the host is a 64-bit program");

static_assert(sizeof(FlutterDesktopEngineProperties) == 56);
static_assert(offsetof(FlutterDesktopEngineProperties, assets_path) == 0);
static_assert(offsetof(FlutterDesktopEngineProperties, icu_data_path) == 8);
static_assert(offsetof(FlutterDesktopEngineProperties, aot_library_path) == 16);
static_assert(offsetof(FlutterDesktopEngineProperties, dart_entrypoint) == 24);
static_assert(offsetof(FlutterDesktopEngineProperties, dart_entrypoint_argc) == 32);
static_assert(offsetof(FlutterDesktopEngineProperties, dart_entrypoint_argv) == 40);
static_assert(offsetof(FlutterDesktopEngineProperties, gpu_preference) == 48);
static_assert(offsetof(FlutterDesktopEngineProperties, ui_thread_policy) == 52);
static_assert(sizeof(FlutterDesktopGpuPreference) == 4);
static_assert(sizeof(FlutterDesktopUIThreadPolicy) == 4);

static_assert(sizeof(FlutterDesktopMessage) == 40);
static_assert(offsetof(FlutterDesktopMessage, struct_size) == 0);
static_assert(offsetof(FlutterDesktopMessage, channel) == 8);
static_assert(offsetof(FlutterDesktopMessage, message) == 16);
static_assert(offsetof(FlutterDesktopMessage, message_size) == 24);
static_assert(offsetof(FlutterDesktopMessage, response_handle) == 32);

static_assert(sizeof(bool) == 1, "the C interface's bool is one byte");

// The layout checks above run at compile time; this case makes the binary a
// visible member of the suite.
TEST(EngineAbiLayout, RecordsMatchTheVendorLibrary) {
  EXPECT_EQ(sizeof(FlutterDesktopEngineProperties), 56u);
  EXPECT_EQ(sizeof(FlutterDesktopMessage), 40u);
}
