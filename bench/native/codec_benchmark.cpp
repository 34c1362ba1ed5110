// The standard method codec's cost for a typical call of the window-control
// channel: "playSound" with "sounds/new_order.wav", encoded as the application
// sends it and decoded as the host receives it.
//
// BM_EncodeDecodeTypicalCall is the figure; BM_CopyTypicalCallBytes is its
// baseline in the same run: the least any encode+decode does with the same
// message (write its bytes into a new buffer, read the two texts back out).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/engine/encodable_value.h"
#include "host/engine/method_call.h"
#include "host/engine/standard_method_codec.h"

namespace {

using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::StandardMethodCodec;

constexpr char kMethod[] = "playSound";
constexpr char kAssetPath[] = "sounds/new_order.wav";

void BM_EncodeDecodeTypicalCall(benchmark::State& state) {
  const StandardMethodCodec& codec = StandardMethodCodec::GetInstance();
  const MethodCall call(kMethod, std::make_unique<EncodableValue>(kAssetPath));
  for (auto _ : state) {
    const std::vector<std::uint8_t> bytes = codec.EncodeMethodCall(call);
    const std::unique_ptr<MethodCall> decoded = codec.DecodeMethodCall(bytes.data(), bytes.size());
    // A benchmark that decodes nothing measures nothing: stop it loudly.
    if (!decoded) std::abort();
    benchmark::DoNotOptimize(decoded->arguments());
  }
}
BENCHMARK(BM_EncodeDecodeTypicalCall);

void BM_CopyTypicalCallBytes(benchmark::State& state) {
  const std::string method(kMethod);
  const std::string assetPath(kAssetPath);
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(method.size() + assetPath.size());
    bytes.insert(bytes.end(), method.begin(), method.end());
    bytes.insert(bytes.end(), assetPath.begin(), assetPath.end());
    benchmark::DoNotOptimize(bytes.data());
    const std::string methodRead(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(method.size()));
    const std::string assetPathRead(bytes.begin() + static_cast<std::ptrdiff_t>(method.size()), bytes.end());
    benchmark::DoNotOptimize(methodRead.data());
    benchmark::DoNotOptimize(assetPathRead.data());
  }
}
BENCHMARK(BM_CopyTypicalCallBytes);

}  // namespace

BENCHMARK_MAIN();
