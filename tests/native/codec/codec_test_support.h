// Helpers shared by the codec tests: byte vectors written as text, readable
// failure output for values, and a capture of standard error.
#ifndef TAVOLINIX_TESTS_NATIVE_CODEC_CODEC_TEST_SUPPORT_H_
#define TAVOLINIX_TESTS_NATIVE_CODEC_CODEC_TEST_SUPPORT_H_

#include <cstdint>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/engine/encodable_value.h"
#include "tests/common/cerr_capture.h"

namespace codec_test {

using Bytes = std::vector<std::uint8_t>;

// Returns the bytes of `text`: pairs of hex digits, with spaces ignored and
// 'quoted' ASCII text taken as it is. "07 02 'ab'" is 07 02 61 62.
Bytes ParseBytes(const std::string& text);

// Returns `count` copies of `byte`.
Bytes Repeat(std::uint8_t byte, std::size_t count);

// Returns the parts one after another.
Bytes Join(std::initializer_list<Bytes> parts);

// Returns the bytes as space-separated lower-case hex, for failure messages.
std::string HexText(const Bytes& bytes);

using test_common::CerrCapture;

}  // namespace codec_test

namespace tavolinix_client_wrapper {

// Lets GoogleTest print values in failure messages, alternative included.
void PrintTo(const EncodableValue& value, std::ostream* out);

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_TESTS_NATIVE_CODEC_CODEC_TEST_SUPPORT_H_
