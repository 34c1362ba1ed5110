// Proves the sanitizer build works before any portable code lands in it:
// the runtime catches an out-of-bounds read in a child process.
#include <gtest/gtest.h>

#include <vector>

namespace {

int ReadPastTheEnd(const std::vector<int>& values) { return values.data()[values.size()]; }

TEST(SanitizerBuild, AddressSanitizerIsActive) {
  const std::vector<int> values(3, 1);
  EXPECT_DEATH((void)ReadPastTheEnd(values), "heap-buffer-overflow");
}

}  // namespace
