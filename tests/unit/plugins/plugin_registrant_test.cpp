// RegisterAllPlugins against the real plugin stand-ins and the engine
// stand-in: every registration shows in the engine's transcript.
#include "host/plugins/plugin_registrant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/plugins/standin_engine.h"
#include "tests/unit/support/standin_session.h"

namespace tavolinix {
namespace {

using ::testing::ElementsAreArray;
using testing_support::IsOfType;
using testing_support::StandinSession;
using testing::StandinEngine;
using testing_support::StringField;

// The registrar names in call order, as the plugins expect them.
const std::vector<std::string> kExpectedNames = {
    "AppLinksPluginCApi",
    "BluetoothPrinterPluginCApi",
    "FileSelectorWindows",
    "FirebaseCorePluginCApi",
    "FlutterLocalizationPluginCApi",
    "GeolocatorWindows",
    "PermissionHandlerWindowsPlugin",
    "PowersyncFlutterLibsPlugin",
    "ScreenRetrieverWindowsPluginCApi",
    "SharePlusWindowsPluginCApi",
    "Sqlite3FlutterLibsPlugin",
    "UrlLauncherWindows",
    "WindowManagerPlugin",
};

// Hands out real registrars, each of an engine of its own that lives only
// until the next request: a plugin given any handle other than the one just
// returned for its name reaches an ended engine, which the stand-in reports as
// `misuse` instead of registering a handler.
class EnginePerRequestRegistry : public flutter::PluginRegistry {
 public:
  FlutterDesktopPluginRegistrarRef RegistrarForPlugin(const std::string& plugin_name) override {
    requestedNames.push_back(plugin_name);
    auto next = std::make_unique<StandinEngine>();
    FlutterDesktopPluginRegistrarRef registrar =
        FlutterDesktopEngineGetPluginRegistrar(next->Get(), plugin_name.c_str());
    current_ = std::move(next);  // ends the previous engine, and its registrar with it
    return registrar;
  }

  std::vector<std::string> requestedNames;

 private:
  std::unique_ptr<StandinEngine> current_;
};

TEST(PluginRegistrant, AsksForEveryNameOnceInTableOrder) {
  EnginePerRequestRegistry registry;

  RegisterAllPlugins(&registry);

  // Compared as std::string: byte for byte, case and length included.
  EXPECT_THAT(registry.requestedNames, ElementsAreArray(kExpectedNames));
}

TEST(PluginRegistrant, EachPluginRegistersOnceWithTheHandleReturnedForItsName) {
  StandinSession transcript;
  EnginePerRequestRegistry registry;

  RegisterAllPlugins(&registry);

  // The engine writes a `registrar` line when asked for a registrar and a
  // `handler` line when a plugin puts its handler on the messenger. A plugin
  // called twice, too early, not at all or with a stale handle breaks the
  // strict alternation.
  std::vector<std::string> sequence;
  for (const std::string& line : transcript.AllLines()) {
    if (IsOfType(line, "registrar")) sequence.push_back("registrar " + StringField(line, "plugin"));
    if (IsOfType(line, "handler")) {
      EXPECT_NE(line.find("\"set\":true"), std::string::npos) << line;
      sequence.push_back("handler " + StringField(line, "channel"));
    }
    if (IsOfType(line, "misuse")) sequence.push_back("misuse " + StringField(line, "function"));
  }
  std::vector<std::string> expected;
  for (const std::string& name : kExpectedNames) {
    expected.push_back("registrar " + name);
    expected.push_back("handler standin/plugin/" + name);
  }
  EXPECT_THAT(sequence, ElementsAreArray(expected));
}

}  // namespace
}  // namespace tavolinix
