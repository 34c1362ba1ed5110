// The end of a run: the COM apartment is left only when it was entered, and
// the loop's end leaves no engine alive, whoever posted the quit message.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "host/engine/launch_bundle.h"
#include "host/entry/com_apartment.h"
#include "host/entry/message_loop.h"
#include "host/flutter_window/flutter_window.h"
#include "tests/unit/support/on_other_thread.h"
#include "tests/unit/support/standin_session.h"

namespace tavolinix {
namespace {

using testing_support::OnOtherThread;
using testing_support::PumpUntil;
using testing_support::StandinSession;

// Returns the calling thread's apartment type, or -1 when it is in none.
int ApartmentType() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? static_cast<int>(type) : -1;
}

TEST(ComApartment, LeavesOnlyTheApartmentItEntered) {
  int typeInside = -2, typeAfter = -2;
  OnOtherThread([&] {
    ComApartment apartment;
    typeInside = ApartmentType();
    apartment.Leave();
    apartment.Leave();  // once only
    typeAfter = ApartmentType();
  });
  EXPECT_TRUE(typeInside == APTTYPE_STA || typeInside == APTTYPE_MAINSTA) << typeInside;
  EXPECT_EQ(typeAfter, -1);

  // Someone else's multithreaded apartment on the thread: entering fails,
  // and leaving must not end the other apartment.
  bool entered = true;
  OnOtherThread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      ComApartment apartment;
      entered = apartment.Entered();
    }
    typeAfter = ApartmentType();
    CoUninitialize();
  });
  EXPECT_FALSE(entered);
  EXPECT_EQ(typeAfter, APTTYPE_MTA);
}

TEST(RunUntilQuit, AForeignQuitMessageStillEndsTheEngineBeforeItReturns) {
  StandinSession session;
  FlutterWindow window(LaunchBundle(L"data"));
  ASSERT_TRUE(window.Open(L"Tavolinix test", {40, 40}, {800, 600}));
  window.SetExitOnClose(true);
  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("frame").empty(); }));

  PostQuitMessage(3);  // not the window's: it is still open when the loop ends
  RunUntilQuit(window);
  EXPECT_EQ(window.NativeHandle(), nullptr);
  EXPECT_EQ(session.Lines("destroy").size(), 1u);

  // Closing the window posted a quit message of its own; the queue must not
  // keep it for a later loop.
  MSG leftover;
  while (PeekMessageW(&leftover, nullptr, 0, 0, PM_REMOVE)) continue;
}

}  // namespace
}  // namespace tavolinix
