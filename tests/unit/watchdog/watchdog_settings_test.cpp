// The policy values, each checked against its range: a value out of range
// falls back to its default with a line for the log.
#include "watchdog/watchdog_settings.h"

#include <gtest/gtest.h>

#include <cctype>

namespace tavolinix {
namespace {

struct SettingsCase {
  const char* name;
  PolicyValues values;
  WatchdogSettings expected;
  // Counts the lines reported for rejected values; their wording is not compared.
  std::size_t rejectedLines;
};

class WatchdogSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(WatchdogSettingsTest, FollowsRanges) {
  const SettingsCase& c = GetParam();
  std::vector<std::string> rejected;
  const WatchdogSettings settings = SettingsFromPolicy(c.values, rejected);
  EXPECT_EQ(settings.hangDumpSeconds, c.expected.hangDumpSeconds);
  EXPECT_EQ(settings.hangRestartSeconds, c.expected.hangRestartSeconds);
  EXPECT_EQ(settings.restartLimit, c.expected.restartLimit);
  EXPECT_EQ(settings.restartWindowMinutes, c.expected.restartWindowMinutes);
  EXPECT_EQ(rejected.size(), c.rejectedLines);
}

// Stands for a policy that is not set: the default applies and no line is logged.
const std::optional<DWORD> kUnset;

// The hang rows show how the two thresholds depend on each other. With a dump at 20 s, an end at
// 24 s is rejected and 30 is used. With a dump at 600 s, the default end of 30 would come first,
// so it becomes 605, without a line because no set value was refused. An end of 0 is accepted
// although it lies below the lower bound of 10.
INSTANTIATE_TEST_SUITE_P(
    Policies, WatchdogSettingsTest,
    ::testing::Values(
        SettingsCase{"none set", {}, {10, 30, 5, 5}, 0},
        SettingsCase{"all at their bounds", {5, 10, 20, 1440}, {5, 10, 20, 1440}, 0},
        SettingsCase{"never end a hang, restarts off", {kUnset, 0, 0, kUnset}, {10, 0, 0, 5}, 0},
        SettingsCase{"each out of range", {4, 3601, 21, 0}, {10, 30, 5, 5}, 4},
        SettingsCase{"hang end too soon after the dump", {20, 24, kUnset, kUnset}, {20, 30, 5, 5}, 1},
        SettingsCase{"long dump threshold, default end moves past it", {600, kUnset, kUnset, kUnset},
                     {600, 605, 5, 5}, 0},
        SettingsCase{"hostile huge values", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {10, 30, 5, 5}, 4}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) {
      // GoogleTest takes letters, digits and underscores in these names, so "none set" becomes
      // "none_set".
      std::string name;
      for (const char* c = param.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

}  // namespace
}  // namespace tavolinix
