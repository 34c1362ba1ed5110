// The golden byte vectors of single values: every tag, the size forms at
// their edges, and alignment padding after each count of preceding bytes.
#ifndef TAVOLINIX_TESTS_NATIVE_CODEC_GOLDEN_VALUES_H_
#define TAVOLINIX_TESTS_NATIVE_CODEC_GOLDEN_VALUES_H_

#include <string>
#include <vector>

#include "host/engine/encodable_value.h"
#include "tests/native/codec/codec_test_support.h"

namespace codec_test {

struct GoldenValue {
  std::string name;
  flutter::EncodableValue value;
  Bytes bytes;
};

// Values whose encoding is exactly `bytes`, and which decode from it.
const std::vector<GoldenValue>& EncodedGoldenValues();

// Byte vectors that decode to `value` but are not what the writer produces.
const std::vector<GoldenValue>& DecodeOnlyGoldenValues();

}  // namespace codec_test

#endif  // TAVOLINIX_TESTS_NATIVE_CODEC_GOLDEN_VALUES_H_
