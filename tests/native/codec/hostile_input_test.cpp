// Malformed and hostile messages: each is refused through the result, without
// reading past the input (the sanitizers watch that), without exhausting the
// stack, and without allocating more than the input could hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "host/engine/standard_codec_serializer.h"
#include "tests/native/codec/golden_values.h"

namespace {

// Allocation accounting for the whole test program: while `watching` is set,
// every operator new records its size.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largestAllocation{0};
std::atomic<std::size_t> totalAllocated{0};

}  // namespace

void* operator new(std::size_t size) {
  if (watching) {
    totalAllocated += size;
    std::size_t largest = largestAllocation;
    while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) {
    }
  }
  // The test program must not survive a failed allocation either.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) std::abort();
  return memory;
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace codec_test {
namespace {

using flutter::EncodableValue;
using flutter::StandardCodecSerializer;

const StandardCodecSerializer& Serializer() { return StandardCodecSerializer::GetInstance(); }

bool Decodes(const Bytes& message) {
  return Serializer().DecodeMessage(message.data(), message.size()).has_value();
}

// Measures the allocations of the decoding calls made while it lives.
class AllocationProbe {
 public:
  AllocationProbe() {
    largestAllocation = 0;
    totalAllocated = 0;
    watching = true;
  }
  ~AllocationProbe() { watching = false; }
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  std::size_t largest() const { return largestAllocation; }
  std::size_t total() const { return totalAllocated; }
};

TEST(HostileInput, EveryTruncationOfAGoldenVectorIsRefused) {
  for (const GoldenValue& row : EncodedGoldenValues()) {
    // The long rows are cut near both ends: the middle of their payload
    // teaches nothing new and would cost seconds under the sanitizers.
    for (std::size_t length = 0; length < row.bytes.size(); ++length) {
      if (length > 16 && length + 16 < row.bytes.size()) continue;
      const Bytes truncated(row.bytes.begin(), row.bytes.begin() + length);
      EXPECT_FALSE(Decodes(truncated)) << row.name << " cut to " << length;
    }
  }
}

TEST(HostileInput, BytesAfterTheValueAreRefused) {
  for (const GoldenValue& row : EncodedGoldenValues()) {
    EXPECT_FALSE(Decodes(Join({row.bytes, ParseBytes("00")}))) << row.name;
  }
}

TEST(HostileInput, ReservedAndExtensionTagsAreRefused) {
  for (const char* tag : {"0f", "7f", "80", "ff"}) {
    EXPECT_FALSE(Decodes(ParseBytes(tag))) << tag;
    EXPECT_FALSE(Decodes(ParseBytes(std::string("0c 01 ") + tag))) << "in a list: " << tag;
  }
}

TEST(HostileInput, SizesBeyondTheMessageAllocateNothingLarge) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  // Ten-byte messages whose size prefixes claim far more than they hold.
  const Case cases[] = {
      {"byte list of 4 GiB", "08 ff ffffffff 01020304"},
      {"string of 4 GiB", "07 ff ffffffff 61626364"},
      {"large integer of 4 GiB", "05 ff ffffffff 31323334"},
      {"int32 list of 1 Gi elements", "09 ff 00000040 0000 0102"},
      {"int64 list whose byte count overflows", "0a ff ffffffff 0000 0102"},
      {"double list of 4 Gi elements", "0b ff ffffffff 0000 0102"},
      {"float list of 4 Gi elements", "0e ff ffffffff 0000 0102"},
      {"list of 4 Gi elements", "0c ff ffffffff 00000000"},
      {"map of 4 Gi entries", "0d ff ffffffff 00000000"},
      {"map of 5 entries in 8 bytes", "0d 05 00000000 00000000"},
      {"string of 64 KiB in 16 bits", "07 fe ffff 61626364 6566"},
  };
  for (const Case& c : cases) {
    const Bytes message = ParseBytes(c.bytes);
    ASSERT_EQ(message.size(), 10u) << c.name;
    AllocationProbe probe;
    EXPECT_FALSE(Decodes(message)) << c.name;
    EXPECT_LE(probe.largest(), 256u) << c.name;
  }
}

TEST(HostileInput, NestedContainersClaimingTheRestReserveNothing) {
  // Each list claims as many elements as bytes follow its header, which
  // passes the size check, and holds only the next list: a reader that
  // reserved the claimed size at each level would allocate the message's size
  // many times over before it failed.
  constexpr std::size_t kLevels = 200;
  constexpr std::size_t kHeaderBytes = 4;
  Bytes message;
  for (std::size_t level = 0; level < kLevels; ++level) {
    const std::size_t rest = (kLevels - level - 1) * kHeaderBytes;
    message.push_back(0x0c);
    message.push_back(0xfe);
    message.push_back(static_cast<std::uint8_t>(rest & 0xff));
    message.push_back(static_cast<std::uint8_t>(rest >> 8));
  }
  AllocationProbe probe;
  EXPECT_FALSE(Decodes(message));
  EXPECT_LE(probe.total(), 64 * message.size());
}

Bytes NestedLists(std::size_t levels) {
  Bytes message;
  for (std::size_t i = 0; i < levels; ++i) {
    message.push_back(0x0c);
    message.push_back(0x01);
  }
  message.push_back(0x00);
  return message;
}

Bytes NestedMaps(std::size_t levels) {
  Bytes message;
  for (std::size_t i = 0; i < levels; ++i) {
    message.push_back(0x0d);
    message.push_back(0x01);
    message.push_back(0x00);  // The key; the next level is its value.
  }
  message.push_back(0x00);
  return message;
}

TEST(HostileInput, NestingIsLimitedInsteadOfExhaustingTheStack) {
  const std::size_t limit = StandardCodecSerializer::kMaxNestingDepth;
  EXPECT_TRUE(Decodes(NestedLists(limit)));
  EXPECT_FALSE(Decodes(NestedLists(limit + 1)));
  EXPECT_TRUE(Decodes(NestedMaps(limit)));
  EXPECT_FALSE(Decodes(NestedMaps(limit + 1)));
  // Far deeper than any stack would take.
  EXPECT_FALSE(Decodes(NestedLists(1000000)));
}

TEST(HostileInput, EmptyAndNullInputIsRefused) {
  EXPECT_FALSE(Serializer().DecodeMessage(nullptr, 0).has_value());
  const Bytes empty;
  EXPECT_FALSE(Decodes(empty));
}

}  // namespace
}  // namespace codec_test
