#include "host/entry/text_utils.h"

#include <gtest/gtest.h>

namespace tavolinix {
namespace {

TEST(WideToUtf8, ConvertsOrYieldsEmpty) {
  struct Case {
    const wchar_t* text;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, ""},
      {L"", ""},
      {L"Tavolinix", "Tavolinix"},
      // Two-, three- and four-byte forms; the length counts no terminator.
      {L"Caf\u00e9", "Caf\xc3\xa9"},
      {L"\u20ac 3,50", "\xe2\x82\xac 3,50"},
      {L"\U0001F355", "\xf0\x9f\x8d\x95"},
      // Unpaired surrogates fail as a whole instead of becoming U+FFFD.
      {L"a\xd800z", ""},
      {L"\xdc00", ""},
      {L"pizza\xd83d", ""},
  };
  for (const Case& c : cases) {
    const std::string converted = WideToUtf8(c.text);
    EXPECT_EQ(converted, c.expected);
    EXPECT_EQ(converted.size(), c.expected.size());
  }
}

TEST(CommandLineArguments, SplitByTheShellRules) {
  struct Case {
    const wchar_t* commandLine;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {L"Tavolinix.exe", {}},
      {L"\"C:\\Program Files\\Tavolinix\\Tavolinix.exe\"", {}},
      {L"Tavolinix.exe --table 7", {"--table", "7"}},
      {L"Tavolinix.exe \"Table by the window\" x", {"Table by the window", "x"}},
      {L"Tavolinix.exe a\\\\\"b c\"", {"a\\b c"}},
      {L"Tavolinix.exe \"\" last", {"", "last"}},
      {L"Tavolinix.exe Caf\u00e9", {"Caf\xc3\xa9"}},
      // An argument that cannot be converted keeps its place, empty.
      {L"Tavolinix.exe first \xd800 third", {"first", "", "third"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArgumentsUtf8FromCommandLine(c.commandLine), c.expected);
  }
}

TEST(CommandLineArguments, ProcessArgumentsSkipTheProgramName) {
  // The test runner passes --gtest_color=no, which must come back first.
  const std::vector<std::string> arguments = CommandLineArgumentsUtf8();
  ASSERT_FALSE(arguments.empty());
  EXPECT_EQ(arguments.front(), "--gtest_color=no");
}

}  // namespace
}  // namespace tavolinix
