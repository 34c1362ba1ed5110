// The stand-in's engine and view controller lifecycle, driven through its C
// interface: the `engine` line, a view for a complete bundle only, and
// `misuse` for every call with an ended handle.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"
#include "tests/unit/standin/test_support.h"

namespace {

using standin_test::Transcript;

// The demo bundle lies in data/ beside the test executable.
FlutterDesktopEngineRef CreateEngine(const wchar_t* assets = L"data\\flutter_assets",
                                     const wchar_t* icu = L"data\\icudtl.dat",
                                     const wchar_t* aot = L"data\\app.so") {
  // The braces set all other fields to zero, so the argument count is 0 and the argument array
  // null.
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = assets;
  properties.icu_data_path = icu;
  properties.aot_library_path = aot;
  properties.dart_entrypoint = "";
  // Creation succeeds even if the paths name nothing; the bundle is first checked when a view is
  // created.
  return FlutterDesktopEngineCreate(&properties);
}

// The paths come in as UTF-16 and the arguments as UTF-8, and both must leave as UTF-8 in the
// transcript, with nothing resolved or completed. The quotes around EUR check that an argument is
// escaped inside the JSON list.
TEST(EngineLifecycle, EngineLineKeepsThePropertiesAsPassed) {
  Transcript transcript;
  const char* argv[] = {"tavolinix://order/42", "--w\xc3\xa4hrung=\"EUR\""};
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"C:\\b\u00e4ndel\\icudtl.dat";
  properties.aot_library_path = L"data\\app.so";
  properties.dart_entrypoint = "main";
  properties.dart_entrypoint_argc = 2;
  properties.dart_entrypoint_argv = argv;
  // Both settings are cast from plain numbers, and the line has to show them unchanged and in this
  // order, as [2,-1].
  properties.gpu_preference = static_cast<FlutterDesktopGpuPreference>(2);
  properties.ui_thread_policy = static_cast<FlutterDesktopUIThreadPolicy>(-1);
  FlutterDesktopEngineRef engine = FlutterDesktopEngineCreate(&properties);
  ASSERT_NE(engine, nullptr);
  // No view controller has taken this engine over, so it has to be destroyed directly.
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));

  const auto lines = transcript.OfType("engine");
  ASSERT_EQ(lines.size(), 1u);
  const auto& line = lines[0];
  EXPECT_EQ(line.Text("assets"), "data\\flutter_assets");
  EXPECT_EQ(line.Text("icu"), "C:\\b\xc3\xa4ndel\\icudtl.dat");
  EXPECT_EQ(line.Text("aot"), "data\\app.so");
  EXPECT_EQ(line.Text("entrypoint"), "main");
  EXPECT_EQ(line.Json("args"), "[\"tavolinix://order/42\",\"--w\xc3\xa4hrung=\\\"EUR\\\"\"]");
  EXPECT_EQ(line.Integer("argc"), 2);
  EXPECT_FALSE(line.Flag("argvNull"));
  EXPECT_EQ(line.Json("settings"), "[2,-1]");
  for (const char* stamp : {"pid", "ms", "epochMs"}) EXPECT_TRUE(line.Has(stamp)) << stamp;
  EXPECT_EQ(line.Integer("pid"), static_cast<long long>(GetCurrentProcessId()));
}

// The list looks empty both for no arguments and for a missing array. The argvNull flag tells the
// two apart: it is true here and false in the test above.
TEST(EngineLifecycle, NoArgumentsAndEmptyEntrypoint) {
  Transcript transcript;
  FlutterDesktopEngineRef engine = CreateEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));
  const auto lines = transcript.OfType("engine");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text("entrypoint"), "");
  EXPECT_EQ(lines[0].Json("args"), "[]");
  EXPECT_EQ(lines[0].Integer("argc"), 0);
  EXPECT_TRUE(lines[0].Flag("argvNull"));
}

// Makes another folder the working directory for its lifetime.
class ElsewhereAsWorkingDirectory {
 public:
  // The old folder is read before the new one is set, since it could not be found out afterwards.
  ElsewhereAsWorkingDirectory() {
    GetCurrentDirectoryW(MAX_PATH, previous_);
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    SetCurrentDirectoryW(temporary);
  }
  // Runs also when an ASSERT leaves the test early, so later tests that use relative paths start
  // from the usual folder.
  ~ElsewhereAsWorkingDirectory() { SetCurrentDirectoryW(previous_); }
  // A copy would restore the folder a second time, at the end of its own life.
  ElsewhereAsWorkingDirectory(const ElsewhereAsWorkingDirectory&) = delete;
  ElsewhereAsWorkingDirectory& operator=(const ElsewhereAsWorkingDirectory&) = delete;

 private:
  wchar_t previous_[MAX_PATH];
};

TEST(EngineLifecycle, ViewForACompleteBundleAndDestroy) {
  Transcript transcript;
  // Relative bundle paths name the executable's folder, not the working directory.
  ElsewhereAsWorkingDirectory elsewhere;
  FlutterDesktopEngineRef engine = CreateEngine();
  // From here on the controller owns the engine and ends it when it is destroyed, so this test
  // makes no FlutterDesktopEngineDestroy call.
  FlutterDesktopViewControllerRef controller = FlutterDesktopViewControllerCreate(320, 200, engine);
  ASSERT_NE(controller, nullptr);
  FlutterDesktopEngineReloadSystemFonts(engine);
  EXPECT_EQ(transcript.OfType("fonts").size(), 1u);
  EXPECT_EQ(FlutterDesktopViewControllerGetEngine(controller), engine);
  const HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller));
  ASSERT_TRUE(IsWindow(view));
  RECT client{};
  GetClientRect(view, &client);
  // A client rectangle starts at 0, 0, so right and bottom are the width and height passed to the
  // creation.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);

  FlutterDesktopViewControllerDestroy(controller);
  // The window handle was fetched while the controller lived, because asking for it now would
  // itself be misuse.
  EXPECT_FALSE(IsWindow(view));
  const auto views = transcript.OfType("view");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].Integer("width"), 320);
  EXPECT_EQ(views[0].Integer("height"), 200);
  EXPECT_TRUE(views[0].Flag("ok"));
  EXPECT_EQ(transcript.OfType("destroy").size(), 1u);
  EXPECT_TRUE(transcript.OfType("misuse").empty());
}

TEST(EngineLifecycle, IncompleteBundleRefusesTheViewAndEndsTheEngine) {
  struct Case {
    const char* why;
    const wchar_t* assets;
    const wchar_t* icu;
    const wchar_t* aot;
  };
  // Each row but the last breaks one part of the bundle and leaves the other two right, so a
  // refusal points at that part. The kind counts as well as the name: the assets must be a folder,
  // the ICU data and the app library must be files.
  const Case cases[] = {
      {"no assets folder", L"data\\missing_assets", L"data\\icudtl.dat", L"data\\app.so"},
      {"assets is a file", L"data\\icudtl.dat", L"data\\icudtl.dat", L"data\\app.so"},
      {"no ICU file", L"data\\flutter_assets", L"data\\missing.dat", L"data\\app.so"},
      {"ICU is a folder", L"data\\flutter_assets", L"data\\flutter_assets", L"data\\app.so"},
      {"no app library", L"data\\flutter_assets", L"data\\icudtl.dat", L"data\\missing.so"},
      {"app library is a folder", L"data\\flutter_assets", L"data\\icudtl.dat", L"data"},
      {"empty paths", L"", L"", L""},
  };
  for (const Case& c : cases) {
    // A new transcript for each row, so that the counts of one below do not include lines of the
    // row before.
    Transcript transcript;
    FlutterDesktopEngineRef engine = CreateEngine(c.assets, c.icu, c.aot);
    ASSERT_NE(engine, nullptr) << c.why;
    EXPECT_EQ(FlutterDesktopViewControllerCreate(100, 100, engine), nullptr) << c.why;
    const auto views = transcript.OfType("view");
    ASSERT_EQ(views.size(), 1u) << c.why;
    EXPECT_FALSE(views[0].Flag("ok")) << c.why;
    // Checked before the engine is touched again: a refused view is an ordinary failure and not
    // misuse by the caller.
    EXPECT_TRUE(transcript.OfType("misuse").empty()) << c.why;
    // The engine ended with the failed creation: touching it is misuse.
    FlutterDesktopEngineReloadSystemFonts(engine);
    const auto misuse = transcript.OfType("misuse");
    ASSERT_EQ(misuse.size(), 1u) << c.why;
    EXPECT_EQ(misuse[0].Text("function"), "FlutterDesktopEngineReloadSystemFonts");
    // The misuse line stands in place of the normal effect, so no fonts line may appear.
    EXPECT_TRUE(transcript.OfType("fonts").empty()) << c.why;
  }
}

// Collects one handle of each kind while the engine lives, then ends them all through the
// controller and uses each again. The calls must come back with null or false, or do nothing, and
// leave one misuse line each.
TEST(EngineLifecycle, EndedHandlesAreReportedNeverUsed) {
  Transcript transcript;
  FlutterDesktopEngineRef engine = CreateEngine();
  // Taken without adding a reference, so this handle ends together with the engine. A messenger
  // with its own reference behaves differently and may still be asked whether it is available.
  FlutterDesktopMessengerRef messenger = FlutterDesktopEngineGetMessenger(engine);
  FlutterDesktopPluginRegistrarRef registrar = FlutterDesktopEngineGetPluginRegistrar(engine, "P");
  FlutterDesktopViewControllerRef controller = FlutterDesktopViewControllerCreate(100, 100, engine);
  FlutterDesktopViewRef view = FlutterDesktopViewControllerGetView(controller);
  FlutterDesktopViewControllerDestroy(controller);

  FlutterDesktopViewControllerDestroy(controller);
  EXPECT_EQ(FlutterDesktopViewControllerGetEngine(controller), nullptr);
  EXPECT_EQ(FlutterDesktopViewGetHWND(view), nullptr);
  EXPECT_FALSE(FlutterDesktopEngineDestroy(engine));
  EXPECT_EQ(FlutterDesktopEngineGetPluginRegistrar(engine, "Q"), nullptr);
  EXPECT_EQ(FlutterDesktopPluginRegistrarGetMessenger(registrar), nullptr);
  EXPECT_FALSE(FlutterDesktopMessengerSend(messenger, "c", nullptr, 0));
  EXPECT_FALSE(FlutterDesktopMessengerIsAvailable(messenger));
  // A handle that was never given out is reported in the same way as an ended one, with its value
  // in the handle field.
  FlutterDesktopEngineRef unknown = reinterpret_cast<FlutterDesktopEngineRef>(0x1234);
  FlutterDesktopEngineReloadSystemFonts(unknown);

  // Listed in the order of the calls above. A call that is added, moved or removed there needs the
  // same change here.
  const std::vector<std::string> expected = {
      "FlutterDesktopViewControllerDestroy",    "FlutterDesktopViewControllerGetEngine",
      "FlutterDesktopViewGetHWND",              "FlutterDesktopEngineDestroy",
      "FlutterDesktopEngineGetPluginRegistrar", "FlutterDesktopPluginRegistrarGetMessenger",
      "FlutterDesktopMessengerSend",            "FlutterDesktopMessengerIsAvailable",
      "FlutterDesktopEngineReloadSystemFonts"};
  std::vector<std::string> functions;
  for (const auto& line : transcript.OfType("misuse")) functions.push_back(line.Text("function"));
  EXPECT_EQ(functions, expected);
  const auto misuse = transcript.OfType("misuse");
  ASSERT_FALSE(misuse.empty());
  EXPECT_EQ(misuse.back().Text("handle"), "0x1234");
  // The one line belongs to "P", which was asked for in time; the late request for "Q" must not be
  // recorded as a registrar.
  EXPECT_EQ(transcript.OfType("registrar").size(), 1u);
}

}  // namespace
