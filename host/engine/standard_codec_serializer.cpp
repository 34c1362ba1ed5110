// Implements the standard codec's value format: the writer as a visitor over
// the value's alternatives, the reader as one switch over the tag byte.
#include "host/engine/standard_codec_serializer.h"

#include <string>
#include <utility>

namespace tavolinix_client_wrapper {
namespace {

// The byte in front of every value.
enum class ValueTag : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// A size byte below kSize16Marker is the size itself; the two markers announce
// a 16-bit or a 32-bit size in the bytes that follow.
constexpr std::uint8_t kSize16Marker = 254;
constexpr std::uint8_t kSize32Marker = 255;
constexpr std::size_t kMaxSize16 = 0xffff;

// Every map entry takes at least a key tag and a value tag.
constexpr std::size_t kMinMapEntryBytes = 2;

class ValueWriter {
 public:
  explicit ValueWriter(ByteStreamWriter* stream) : stream_(stream) {}

  void Write(const EncodableValue& value) const {
    std::visit(*this, static_cast<const EncodableValue::super&>(value));
  }

  void operator()(std::monostate) const { WriteTag(ValueTag::kNull); }
  void operator()(bool value) const { WriteTag(value ? ValueTag::kTrue : ValueTag::kFalse); }
  void operator()(std::int32_t value) const {
    WriteTag(ValueTag::kInt32);
    stream_->WriteScalar(value);
  }
  // Written as 64 bits even when the number would fit 32: the alternative,
  // not the magnitude, decides.
  void operator()(std::int64_t value) const {
    WriteTag(ValueTag::kInt64);
    stream_->WriteScalar(value);
  }
  void operator()(double value) const {
    WriteTag(ValueTag::kFloat64);
    stream_->WriteAlignment(sizeof(double));
    stream_->WriteScalar(value);
  }
  void operator()(const std::string& value) const {
    WriteTag(ValueTag::kString);
    WriteSize(value.size());
    stream_->WriteBytes(value.data(), value.size());
  }
  void operator()(const std::vector<std::uint8_t>& value) const {
    WriteTypedList(ValueTag::kUInt8List, value);
  }
  void operator()(const std::vector<std::int32_t>& value) const {
    WriteTypedList(ValueTag::kInt32List, value);
  }
  void operator()(const std::vector<std::int64_t>& value) const {
    WriteTypedList(ValueTag::kInt64List, value);
  }
  void operator()(const std::vector<double>& value) const {
    WriteTypedList(ValueTag::kFloat64List, value);
  }
  void operator()(const std::vector<float>& value) const {
    WriteTypedList(ValueTag::kFloat32List, value);
  }
  void operator()(const EncodableList& list) const {
    WriteTag(ValueTag::kList);
    WriteSize(list.size());
    for (const EncodableValue& element : list) Write(element);
  }
  void operator()(const EncodableMap& map) const {
    WriteTag(ValueTag::kMap);
    WriteSize(map.size());
    for (const auto& [key, value] : map) {
      Write(key);
      Write(value);
    }
  }

 private:
  void WriteTag(ValueTag tag) const { stream_->WriteByte(static_cast<std::uint8_t>(tag)); }

  void WriteSize(std::size_t size) const {
    if (size < kSize16Marker) {
      stream_->WriteByte(static_cast<std::uint8_t>(size));
    } else if (size <= kMaxSize16) {
      stream_->WriteByte(kSize16Marker);
      stream_->WriteScalar(static_cast<std::uint16_t>(size));
    } else {
      // NOTE: the format has no size above 4 GiB - 1; no channel message
      // comes anywhere near it.
      stream_->WriteByte(kSize32Marker);
      stream_->WriteScalar(static_cast<std::uint32_t>(size));
    }
  }

  // Size, padding to the element size (even for an empty list, as the
  // application side's reader expects), then the elements.
  template <typename T>
  void WriteTypedList(ValueTag tag, const std::vector<T>& values) const {
    WriteTag(tag);
    WriteSize(values.size());
    stream_->WriteAlignment(sizeof(T));
    stream_->WriteBytes(values.data(), values.size() * sizeof(T));
  }

  ByteStreamWriter* stream_;
};

// Every read checks the claimed size against the bytes that are left before
// it allocates, so a size prefix cannot make it reserve more than the message
// holds.
class ValueReader {
 public:
  explicit ValueReader(ByteStreamReader* stream) : stream_(stream) {}

  // Reads one value that sits inside `depth` lists and maps.
  std::optional<EncodableValue> Read(int depth) {
    std::uint8_t tag = 0;
    if (!stream_->ReadScalar(&tag)) return std::nullopt;
    switch (static_cast<ValueTag>(tag)) {
      case ValueTag::kNull:
        return EncodableValue();
      case ValueTag::kTrue:
        return EncodableValue(true);
      case ValueTag::kFalse:
        return EncodableValue(false);
      case ValueTag::kInt32:
        return ReadNumber<std::int32_t>();
      case ValueTag::kInt64:
        return ReadNumber<std::int64_t>();
      // A large integer arrives as its hex digits and stays text.
      case ValueTag::kLargeInt:
      case ValueTag::kString:
        return ReadString();
      case ValueTag::kFloat64:
        return ReadFloat64();
      case ValueTag::kUInt8List:
        return ReadTypedList<std::uint8_t>();
      case ValueTag::kInt32List:
        return ReadTypedList<std::int32_t>();
      case ValueTag::kInt64List:
        return ReadTypedList<std::int64_t>();
      case ValueTag::kFloat64List:
        return ReadTypedList<double>();
      case ValueTag::kFloat32List:
        return ReadTypedList<float>();
      case ValueTag::kList:
        return ReadList(depth);
      case ValueTag::kMap:
        return ReadMap(depth);
    }
    // Reserved tags and codec extensions: none of them is ours.
    return std::nullopt;
  }

 private:
  std::optional<std::size_t> ReadSize() {
    std::uint8_t first = 0;
    if (!stream_->ReadScalar(&first)) return std::nullopt;
    if (first < kSize16Marker) return first;
    if (first == kSize16Marker) {
      std::uint16_t size = 0;
      if (!stream_->ReadScalar(&size)) return std::nullopt;
      return size;
    }
    std::uint32_t size = 0;
    if (!stream_->ReadScalar(&size)) return std::nullopt;
    return size;
  }

  template <typename T>
  std::optional<EncodableValue> ReadNumber() {
    T number{};
    if (!stream_->ReadScalar(&number)) return std::nullopt;
    return EncodableValue(number);
  }

  std::optional<EncodableValue> ReadFloat64() {
    if (!stream_->SkipAlignment(sizeof(double))) return std::nullopt;
    return ReadNumber<double>();
  }

  std::optional<EncodableValue> ReadString() {
    const std::optional<std::size_t> size = ReadSize();
    if (!size || *size > stream_->remaining()) return std::nullopt;
    std::string text(*size, '\0');
    if (!stream_->ReadBytes(text.data(), text.size())) return std::nullopt;
    return EncodableValue(std::move(text));
  }

  template <typename T>
  std::optional<EncodableValue> ReadTypedList() {
    const std::optional<std::size_t> size = ReadSize();
    if (!size || !stream_->SkipAlignment(sizeof(T))) return std::nullopt;
    // Divides instead of multiplying, so a huge size cannot overflow.
    if (*size > stream_->remaining() / sizeof(T)) return std::nullopt;
    std::vector<T> values(*size);
    if (!stream_->ReadBytes(values.data(), values.size() * sizeof(T))) return std::nullopt;
    return EncodableValue(std::move(values));
  }

  // NOTE: lists and maps grow element by element instead of reserving their
  // claimed size: nested containers that each claim the rest of the message
  // would otherwise reserve it once per level.
  std::optional<EncodableValue> ReadList(int depth) {
    const std::optional<std::size_t> size = ReadSize();
    if (!size || *size > stream_->remaining()) return std::nullopt;
    if (depth >= StandardCodecSerializer::kMaxNestingDepth) return std::nullopt;
    EncodableList list;
    for (std::size_t i = 0; i < *size; ++i) {
      std::optional<EncodableValue> element = Read(depth + 1);
      if (!element) return std::nullopt;
      list.push_back(std::move(*element));
    }
    return EncodableValue(std::move(list));
  }

  // A key that comes again replaces the earlier entry, as on the
  // application side.
  std::optional<EncodableValue> ReadMap(int depth) {
    const std::optional<std::size_t> size = ReadSize();
    if (!size || *size > stream_->remaining() / kMinMapEntryBytes) return std::nullopt;
    if (depth >= StandardCodecSerializer::kMaxNestingDepth) return std::nullopt;
    EncodableMap map;
    for (std::size_t i = 0; i < *size; ++i) {
      std::optional<EncodableValue> key = Read(depth + 1);
      if (!key) return std::nullopt;
      std::optional<EncodableValue> value = Read(depth + 1);
      if (!value) return std::nullopt;
      map.insert_or_assign(std::move(*key), std::move(*value));
    }
    return EncodableValue(std::move(map));
  }

  ByteStreamReader* stream_;
};

}  // namespace

const StandardCodecSerializer& StandardCodecSerializer::GetInstance() {
  static const StandardCodecSerializer instance;
  return instance;
}

std::vector<std::uint8_t> StandardCodecSerializer::EncodeMessage(const EncodableValue& value) const {
  std::vector<std::uint8_t> message;
  ByteStreamWriter stream(&message);
  WriteValue(value, &stream);
  return message;
}

std::optional<EncodableValue> StandardCodecSerializer::DecodeMessage(
    const std::uint8_t* message, std::size_t message_size) const {
  ByteStreamReader stream(message, message_size);
  std::optional<EncodableValue> value = ReadValue(&stream);
  if (stream.remaining() != 0) return std::nullopt;
  return value;
}

void StandardCodecSerializer::WriteValue(const EncodableValue& value,
                                         ByteStreamWriter* stream) const {
  ValueWriter(stream).Write(value);
}

std::optional<EncodableValue> StandardCodecSerializer::ReadValue(ByteStreamReader* stream) const {
  return ValueReader(stream).Read(0);
}

}  // namespace tavolinix_client_wrapper
