// The engine and view controller against the engine stand-in: the properties
// as the engine receives them, the view's creation and end, the next-frame
// slot, the plugin registry, and a failed creation that leaves no dangling
// engine behind.
#include "host/engine/flutter_view_controller.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/engine/flutter_engine.h"
#include "tests/unit/support/standin_session.h"

namespace engine_test {

using namespace testing_support;
namespace {

using flutter::FlutterEngine;
using flutter::FlutterViewController;
using tavolinix::LaunchBundle;

// Runs the engine and controller classes against a StandinSession, then picks the session's
// recorded lines by kind, such as "engine", "view" or "misuse", and compares their fields. The
// session is declared first in each test, so it outlives the engine, whose end is also checked
// through it. Where the end matters, an inner block makes the destructors run before the lines are
// read. Expected fields are JSON texts, so strings keep their quotes and doubled backslashes.
TEST(FlutterEngine, PropertiesReachTheEngineExactlyAsTheBundleHoldsThem) {
  struct Case {
    const wchar_t* directory;
    const char* entrypoint;
    std::vector<std::string> arguments;
    // The transcript's JSON texts.
    const char* assets;
    const char* entrypointJson;
    const char* args;
    const char* argc;
    // With no arguments the engine is to receive argc 0 and a null argv; with one or more, argv
    // must not be null.
    const char* argvNull;
  };
  const Case cases[] = {
      {L"data", "", {}, R"("data\\flutter_assets")", R"("")", "[]", "0", "true"},
      // An argument that is empty keeps its place.
      {L"data", "", {"--table", "", "7"}, R"("data\\flutter_assets")", R"("")",
       R"(["--table","","7"])", "3", "false"},
      {L"dir\\", "other", {"x"}, R"("dir\\\\flutter_assets")", R"("other")", R"(["x"])", "1",
       "false"},
  };
  for (const Case& c : cases) {
    // A new session for each case keeps the transcripts apart, so exactly one "engine" line can be
    // expected below.
    StandinSession session;
    LaunchBundle bundle(c.directory);
    bundle.entrypoint = c.entrypoint;
    bundle.entrypointArguments = c.arguments;
    {
      FlutterEngine engine(bundle);
      EXPECT_TRUE(engine.has_engine());
    }
    const std::vector<std::string> lines = session.Lines("engine");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(Field(line, "assets"), c.assets);
    EXPECT_EQ(Field(line, "entrypoint"), c.entrypointJson);
    EXPECT_EQ(Field(line, "args"), c.args);
    EXPECT_EQ(Field(line, "argc"), c.argc);
    EXPECT_EQ(Field(line, "argvNull"), c.argvNull);
    EXPECT_EQ(Field(line, "settings"), "[0,0]");
    // An engine never handed over is ended by its own object.
    EXPECT_TRUE(session.Lines("misuse").empty());
  }
  StandinSession session;
  { FlutterEngine engine(LaunchBundle(L"data")); }
  const std::vector<std::string> lines = session.Lines("engine");
  ASSERT_EQ(lines.size(), 1u);
  // These two paths are checked once, outside the table, for the directory data: data\icudtl.dat
  // and data\app.so.
  EXPECT_EQ(Field(lines[0], "icu"), R"("data\\icudtl.dat")");
  EXPECT_EQ(Field(lines[0], "aot"), R"("data\\app.so")");
}

TEST(FlutterViewController, OwnsTheEngineAndItsViewUntilDestroyed) {
  StandinSession session;
  // Declared before the controller, so that anything printed during creation or destruction is
  // caught too.
  CerrCapture errors;
  {
    FlutterViewController controller(640, 480, LaunchBundle(L"data"));
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_TRUE(IsWindow(controller.view()->GetNativeWindow()));
    FlutterEngine* engine = controller.engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->has_engine());
    EXPECT_NE(engine->messenger(), nullptr);
    EXPECT_NE(engine->RegistrarForPlugin("AudioplayersWindowsPluginCApi"), nullptr);
    engine->ReloadSystemFonts();
    controller.ForceRedraw();
  }
  const std::vector<std::string> views = session.Lines("view");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(Field(views[0], "width"), "640");
  EXPECT_EQ(Field(views[0], "height"), "480");
  EXPECT_EQ(Field(views[0], "ok"), "true");
  const std::vector<std::string> registrars = session.Lines("registrar");
  ASSERT_EQ(registrars.size(), 1u);
  EXPECT_EQ(Field(registrars[0], "plugin"), "\"AudioplayersWindowsPluginCApi\"");
  EXPECT_EQ(session.Lines("fonts").size(), 1u);
  EXPECT_EQ(session.Lines("redraw").size(), 1u);
  // One "destroy" line and no misuse: the controller took the engine over, so the engine object
  // must not end it a second time.
  EXPECT_EQ(session.Lines("destroy").size(), 1u);
  EXPECT_TRUE(session.Lines("misuse").empty());
  EXPECT_EQ(errors.text(), "");
}

TEST(FlutterViewController, AFailedCreationLeavesNoEngineToTouch) {
  StandinSession session;
  CerrCapture errors;
  {
    // The stand-in makes no view when the bundle's files are missing, and
    // ends the engine it took over.
    FlutterViewController controller(640, 480, LaunchBundle(L"no_such_bundle"));
    EXPECT_EQ(controller.view(), nullptr);
    FlutterEngine* engine = controller.engine();
    ASSERT_NE(engine, nullptr);
    // The engine object remains, but it must have dropped its engine, which the failed creation
    // already ended; otherwise the calls below would reach a dead one.
    EXPECT_FALSE(engine->has_engine());
    EXPECT_EQ(engine->messenger(), nullptr);
    EXPECT_EQ(errors.text(), "Failed to create view controller.\n");

    // What the host may still do with it: a font change, a registrar lookup,
    // a frame callback, a redraw, a window message.
    engine->ReloadSystemFonts();
    EXPECT_EQ(engine->RegistrarForPlugin("AudioplayersWindowsPluginCApi"), nullptr);
    engine->SetNextFrameCallback([] {});
    controller.ForceRedraw();
    // An empty optional means that nobody claimed the message, so the caller can go on with its
    // own handling.
    EXPECT_FALSE(controller.HandleTopLevelWindowProc(GetDesktopWindow(), WM_USER, 0, 0).has_value());
  }
  // The captured text accumulates: the first line comes from the creation, the second from the
  // registrar lookup. The other calls and the destructors add nothing.
  EXPECT_EQ(errors.text(),
            "Failed to create view controller.\n"
            "Cannot get plugin registrar on an engine that isn't running; call Run first.\n");
  ASSERT_EQ(session.Lines("view").size(), 1u);
  EXPECT_EQ(Field(session.Lines("view")[0], "ok"), "false");
  EXPECT_TRUE(session.Lines("misuse").empty());
  EXPECT_TRUE(session.Lines("fonts").empty());
  EXPECT_TRUE(session.Lines("registrar").empty());
  EXPECT_TRUE(session.Lines("redraw").empty());
  // No view was made, so there is nothing to destroy, and the controller's end must not try.
  EXPECT_TRUE(session.Lines("destroy").empty());
}

TEST(FlutterEngine, NextFrameCallableRunsOnceAndReplacingDestroysTheStoredOne) {
  StandinSession session;
  FlutterViewController controller(320, 240, LaunchBundle(L"data"));
  FlutterEngine* engine = controller.engine();
  auto replacedToken = std::make_shared<int>(0);
  // The first callable holds the only strong reference, so this weak pointer expires exactly when
  // that callable is destroyed.
  const std::weak_ptr<int> replaced = replacedToken;
  int replacedRuns = 0;
  int firstRuns = 0;
  int secondRuns = 0;
  engine->SetNextFrameCallback([token = std::move(replacedToken), &replacedRuns] { ++replacedRuns; });
  // The running callable must have left the slot before it is called, since storing another from
  // inside would otherwise destroy it while it runs.
  engine->SetNextFrameCallback([&] {
    ++firstRuns;
    // Stored from inside the running one: waits for the frame after.
    engine->SetNextFrameCallback([&secondRuns] { ++secondRuns; });
  });
  // Checked before any message is pumped: the old callable goes when it is replaced, not when the
  // frame arrives.
  EXPECT_TRUE(replaced.expired());

  EXPECT_TRUE(PumpUntil([&] { return secondRuns > 0; }));
  EXPECT_EQ(replacedRuns, 0);
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(secondRuns, 1);
  // Three callables were stored but only two frames are expected, because the replaced one gave
  // its place to its successor.
  EXPECT_EQ(session.Lines("frame").size(), 2u);
}

TEST(FlutterViewController, TopLevelMessagesTakeTheEnginesAnswer) {
  StandinSession session("handle 0x8123 77\n");
  FlutterViewController controller(320, 240, LaunchBundle(L"data"));
  ASSERT_NE(controller.view(), nullptr);
  controller.engine()->SetNextFrameCallback([] {});
  // The messages below rely on the scripted answer, so the test waits until the script has run to
  // its end.
  ASSERT_TRUE(session.WaitForLine("script-end"));

  const HWND window = controller.view()->GetNativeWindow();
  const std::optional<LRESULT> claimed = controller.HandleTopLevelWindowProc(window, 0x8123, 0, 0);
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(*claimed, 77);
  // The script answers 0x8123 with 77 and does not name 0x8124, so the neighbouring message must
  // come back unclaimed rather than with a zero result.
  EXPECT_FALSE(controller.HandleTopLevelWindowProc(window, 0x8124, 0, 0).has_value());
}

}  // namespace
}  // namespace engine_test
