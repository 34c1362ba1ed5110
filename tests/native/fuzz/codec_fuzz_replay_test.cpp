// Replays the committed corpus and the regression inputs through the codec
// fuzzer's check, so that every native test run covers them without fuzzing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/native/fuzz/codec_fuzz_check.h"

namespace codec_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Returns the bytes of pairs of hex digits; spaces are ignored.
Bytes ParseHex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

TEST(CodecFuzzReplay, EveryCorpusInputKeepsTheCodecsProperties) {
  const std::filesystem::path corpus = TAVOLINIX_FUZZ_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  bool foundAny = false;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const Bytes bytes = ReadFile(entry.path());
    EXPECT_EQ(FindCodecFault(bytes.data(), bytes.size()), std::nullopt) << entry.path();
    foundAny = true;
  }
  EXPECT_TRUE(foundAny) << "nothing to replay in " << corpus;
}

struct RegressionInput {
  const char* name;
  const char* hex;
};

// Inputs kept for good: what the fuzzer once tripped over, and the corners of
// the round trip where decoding is looser than encoding.
const RegressionInput kRegressionInputs[] = {
    {"large integer comes back as a string", "00 05 02 3166"},
    {"non-zero padding before a double", "00 06 ffffffffffff 000000000000f03f"},
    {"16-bit size form for a short string", "07 fe 0100 61 00"},
    {"repeated map key keeps the last value", "00 0d 02 00 01 00 02"},
    {"NaN and -0.0 in a double list", "00 0b 02 0000000000 000000000000f87f 0000000000000080"},
    {"NaN as a map key", "00 0d 01 06 00000000 000000000000f87f 00"},
    // Keys [0, 5], [2, 0], [NaN, 1]. While a NaN compared false both ways,
    // these keys ordered in a cycle: the map a decode built depended on the
    // order its entries came in, and its re-encoding decoded to another map.
    {"double-list map keys holding a NaN",
     "00 0d 03"
     " 0b 02 000000 0000000000000000 0000000000001440 00"
     " 0b 02 0000000000 0000000000000040 0000000000000000 00"
     " 0b 02 0000000000 000000000000f87f 000000000000f03f 00"},
    {"error with a stack trace", "01 07 01 45 00 00 07 00"},
};

// Names the row in GoogleTest's output instead of dumping its bytes.
void PrintTo(const RegressionInput& input, std::ostream* out) { *out << input.name; }

class CodecFuzzRegression : public testing::TestWithParam<RegressionInput> {};

TEST_P(CodecFuzzRegression, KeepsTheCodecsProperties) {
  const Bytes bytes = ParseHex(GetParam().hex);
  EXPECT_EQ(FindCodecFault(bytes.data(), bytes.size()), std::nullopt) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, CodecFuzzRegression, testing::ValuesIn(kRegressionInputs));

}  // namespace
}  // namespace codec_fuzz
