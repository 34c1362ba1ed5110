// The codec fuzzer's one check, shared by the fuzzer and by the test that
// replays the corpus and the regression inputs without fuzzing.
#ifndef TAVOLINIX_TESTS_NATIVE_FUZZ_CODEC_FUZZ_CHECK_H_
#define TAVOLINIX_TESTS_NATIVE_FUZZ_CODEC_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace codec_fuzz {

// Feeds `bytes` to the standard method codec as a method call and as a reply
// envelope, and re-encodes whatever decodes. Returns a description of the
// first property the input breaks, or nothing when it breaks none:
// - a decoded call always carries an argument (null when none was sent);
// - a decoded envelope answers its result exactly once, a refused one never;
// - what decoded, encoded again, decodes to the same thing. Compared as
//   encoded bytes: == would find a NaN unequal to itself, and 0.0 equal to
//   -0.0.
// Memory errors, leaks and undefined behaviour are the sanitizers' to report.
std::optional<std::string> FindCodecFault(const std::uint8_t* bytes, std::size_t size);

}  // namespace codec_fuzz

#endif  // TAVOLINIX_TESTS_NATIVE_FUZZ_CODEC_FUZZ_CHECK_H_
