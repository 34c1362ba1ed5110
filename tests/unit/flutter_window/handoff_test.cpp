#include "host/entry/handoff.h"

#include <gtest/gtest.h>

namespace tavolinix {
namespace {

TEST(Handoff, ShowsTheRunningWindowTheWayTheUserLeftIt) {
  struct Case {
    UINT showCmd;
    UINT expected;
  };
  const Case cases[] = {
      {SW_SHOWMINIMIZED, SW_RESTORE},
      {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
      {SW_SHOWNORMAL, SW_SHOWNORMAL},
      // A failed placement read leaves 0; hidden and other states show normally.
      {0, SW_SHOWNORMAL},
      {SW_MINIMIZE, SW_SHOWNORMAL},
      {SW_RESTORE, SW_SHOWNORMAL},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowCommandForHandoff(c.showCmd), c.expected) << c.showCmd;
}

}  // namespace
}  // namespace tavolinix
