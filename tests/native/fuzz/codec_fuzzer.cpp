// libFuzzer entry for the standard method codec's decoder: every input goes
// through FindCodecFault, and a fault it finds ends the run as a crash, so
// that libFuzzer saves the input.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "tests/native/fuzz/codec_fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // NOTE: the codec reports a method name that is not a string on std::cerr.
  // At thousands of inputs a second that line would bury libFuzzer's own
  // output and slow the run, so the stream goes nowhere; faults are printed
  // with stdio below, which this leaves alone.
  std::cerr.rdbuf(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (const std::optional<std::string> fault = codec_fuzz::FindCodecFault(bytes, size)) {
    std::fprintf(stderr, "codec fault: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
