// Win32Window's message routing and base handler, with real windows.
#include <windows.h>

#include <algorithm>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/window/win32_window.h"
#include "tests/unit/window/window_test_support.h"

namespace tavolinix {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Returns `child`'s rectangle in its parent's client coordinates.
RECT RectInParent(HWND child) {
  // GetWindowRect reports screen coordinates. MapWindowPoints then treats the RECT as two POINTs,
  // top-left and bottom-right, hence the count of 2. A 10 by 10 child at its parent's client
  // origin comes out as {0, 0, 10, 10} wherever the parent stands on screen.
  RECT rect{};
  (void)GetWindowRect(child, &rect);
  (void)MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ExpectCoversClient(HWND child, const Win32Window& window) {
  const RECT client = window.ClientBounds();
  const RECT actual = RectInParent(child);
  EXPECT_EQ(actual.left, client.left);
  EXPECT_EQ(actual.top, client.top);
  EXPECT_EQ(actual.right, client.right);
  EXPECT_EQ(actual.bottom, client.bottom);
}

TEST(WindowProcedure, HandsTheSubclassEveryMessageAfterNcCreate) {
  RecordingWindow window;
  std::vector<UINT> seenBeforeAfterCreate;
  // Takes a copy from inside the hook, because `messages` keeps growing until the window is gone.
  window.onAfterCreate = [&window, &seenBeforeAfterCreate] {
    seenBeforeAfterCreate = window.messages;
  };

  ASSERT_TRUE(window.OpenSmall());
  // WM_GETMINMAXINFO arrives before WM_NCCREATE, with no object attached yet.
  ASSERT_FALSE(seenBeforeAfterCreate.empty());
  // Looks at the first entry only, since a later resize may bring WM_GETMINMAXINFO legitimately.
  // front() needs the emptiness check above.
  EXPECT_NE(seenBeforeAfterCreate.front(), static_cast<UINT>(WM_GETMINMAXINFO));
  EXPECT_THAT(seenBeforeAfterCreate, Contains(static_cast<UINT>(WM_CREATE)));
  window.Dispose();

  EXPECT_THAT(window.messages, Not(Contains(static_cast<UINT>(WM_NCCREATE))));
  const auto destroy = std::find(window.messages.begin(), window.messages.end(), WM_DESTROY);
  ASSERT_NE(destroy, window.messages.end());
  // The search starts at WM_DESTROY, not at the beginning, so that finding WM_NCDESTROY also
  // proves the order.
  EXPECT_NE(std::find(destroy, window.messages.end(), WM_NCDESTROY), window.messages.end())
      << "WM_NCDESTROY still reaches the handler after WM_DESTROY";
}

TEST(AttachContent, AdoptsSizesAndFocusesTheChild) {
  // Declared before `window` and so destroyed after it. Until AttachContent adopts it, the content
  // is the stash's child and would be destroyed along with it.
  const UniqueWindow stash = MakeStash();
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());
  (void)window.Reveal();
  const HWND content = MakeContentCandidate(stash.Get());
  ASSERT_NE(content, nullptr);

  window.AttachContent(content);

  EXPECT_EQ(GetParent(content), window.NativeHandle());
  ExpectCoversClient(content, window);
  EXPECT_EQ(GetFocus(), content);
}

// WM_SIZE and WM_ACTIVATE serve whatever child is in the slot now; one that
// was replaced keeps its size and gets no focus.
TEST(AttachContent, ReplacesTheChildThatSizeAndActivateServe) {
  const UniqueWindow stash = MakeStash();
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());
  (void)window.Reveal();
  const HWND first = MakeContentCandidate(stash.Get());
  const HWND second = MakeContentCandidate(stash.Get());
  window.AttachContent(first);
  window.AttachContent(second);
  // Measured after the second attach, so that the comparison below covers the resize alone.
  const RECT firstBefore = RectInParent(first);

  // WM_SIZE is sent before SetWindowPos returns, so no message loop is needed. SWP_NOMOVE makes
  // the two zeros ignored. 640 by 480 is the outer size; the client area is read back separately.
  ASSERT_TRUE(SetWindowPos(window.NativeHandle(), nullptr, 0, 0, 640, 480,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));

  ExpectCoversClient(second, window);
  const RECT firstAfter = RectInParent(first);
  EXPECT_TRUE(EqualRect(&firstAfter, &firstBefore)) << "the replaced child was resized";
  EXPECT_TRUE(IsWindow(first)) << "the replaced child was destroyed";

  // Deactivation, too, puts the focus on the current child.
  for (const WPARAM state : {WPARAM{WA_INACTIVE}, WPARAM{WA_ACTIVE}}) {
    (void)SetFocus(window.NativeHandle());
    // Each round must start with the focus on the frame, or the second would pass on what the
    // first left behind.
    ASSERT_EQ(GetFocus(), window.NativeHandle());
    EXPECT_EQ(SendMessageW(window.NativeHandle(), WM_ACTIVATE, state, 0), 0);
    EXPECT_EQ(GetFocus(), second) << "activation state " << state;
  }
}

TEST(WmDpiChanged, MovesTheWindowToTheSuggestedRectangle) {
  const UniqueWindow stash = MakeStash();
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());
  const HWND content = MakeContentCandidate(stash.Get());
  window.AttachContent(content);
  // 1000 by 800, in screen coordinates with the frame included, which is also what GetWindowRect
  // returns below.
  RECT suggested{100, 50, 1100, 850};

  // Both words of wparam carry the new DPI, 144 being 150% of 96. The send returns only once
  // handled, so the pointer to a local stays valid.
  EXPECT_EQ(SendMessageW(window.NativeHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);

  RECT actual{};
  ASSERT_TRUE(GetWindowRect(window.NativeHandle(), &actual));
  EXPECT_TRUE(EqualRect(&actual, &suggested));
  // The content follows through the WM_SIZE of the move.
  ExpectCoversClient(content, window);
}

}  // namespace
}  // namespace tavolinix
