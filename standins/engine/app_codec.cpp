/*
 * Turns values into bytes and back, each value being a tag byte and then whatever payload that tag
 * calls for. Encoding appends to one growing buffer and recurses into lists and maps. Decoding
 * runs a Reader whose single position moves forward through the message and is checked against the
 * bytes left before each read. The decode functions pull values from it in order and accept a
 * message only when no bytes remain. Both directions measure alignment from the first byte of the
 * message, so a message has to be built in one buffer and read from its beginning.
 */
#include "standins/engine/app_codec.h"

#include <cstring>

namespace standin {

namespace {

// Tags are not the variant indexes of AppValue: bool is one alternative but two tags, and tag 5
// has no alternative of its own. So int32 is index 2 but tag 3, and a list is index 10 but tag 12.
// EncodeValue and ReadValue each map between the two by hand, so a new type needs a case in both,
// and in ToJson, which also switches on the index.
enum Tag : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,
  kFloat64 = 6,
  kString = 7,
  kBytes = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Sizes up to this are one byte; 254 and 255 announce 16 and 32 bits.
constexpr std::size_t kLargestOneByteSize = 253;
// Hostile input could nest lists until the stack runs out: refuse deeper ones.
constexpr int kMaxDepth = 64;

void WriteSize(std::size_t size, std::vector<std::uint8_t>& out);

// Writes the bytes of `value` in the host's (little-endian) byte order.
template <typename T>
void WriteRaw(T value, std::vector<std::uint8_t>& out) {
  std::uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// 253 is written as FD, 254 as FE FE 00, and 65536 as FF 00 00 01 00. The marker bytes cannot be
// mistaken for sizes because one-byte sizes stop at 253.
void WriteSize(std::size_t size, std::vector<std::uint8_t>& out) {
  if (size <= kLargestOneByteSize) {
    out.push_back(static_cast<std::uint8_t>(size));
  } else if (size <= 0xFFFF) {
    out.push_back(254);
    WriteRaw(static_cast<std::uint16_t>(size), out);
  } else {
    out.push_back(255);
    WriteRaw(static_cast<std::uint32_t>(size), out);
  }
}

// Alignment is that of the offset in `out`, not of a memory address. A float64 in an empty buffer
// has its tag at 0, seven zeros, and its eight bytes at 8.
void WritePadding(std::size_t alignment, std::vector<std::uint8_t>& out) {
  while (out.size() % alignment != 0) out.push_back(0);
}

// The padding goes between the size and the elements, where ReadTypedList skips it. The int32 list
// [7] in an empty buffer becomes 09 01 00 00 07 00 00 00. For bytes the alignment is 1, so nothing
// is added.
template <typename T>
void WriteTypedList(Tag tag, const std::vector<T>& list, std::vector<std::uint8_t>& out) {
  out.push_back(tag);
  WriteSize(list.size(), out);
  // Even an empty list is aligned.
  WritePadding(sizeof(T), out);
  for (const T& element : list) WriteRaw(element, out);
}

// Reads values from one encoded message; offsets (and so padding) count from
// the start of the message.
class Reader {
 public:
  // Keeps the pointer without copying, so the message must outlive the reader.
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return position_ == size_; }

  bool ReadByte(std::uint8_t& byte) { return ReadRaw(byte); }

  // Assigns `value` only on success. A failed read may still have moved the position, so callers
  // give up rather than try another type. The depth is tested before the tag is read; ReadList and
  // ReadMap pass depth + 1, which bounds the recursion.
  bool ReadValue(AppValue& value, int depth = 0) {
    std::uint8_t tag = 0;
    if (depth > kMaxDepth || !ReadByte(tag)) return false;
    switch (tag) {
      case kNull: value = AppValue(); return true;
      case kTrue: value = true; return true;
      case kFalse: value = false; return true;
      case kInt32: return ReadScalar<std::int32_t>(value);
      case kInt64: return ReadScalar<std::int64_t>(value);
      // Among the scalars only float64 is padded; int32 and int64 follow their tag directly, just
      // as EncodeValue writes them.
      case kFloat64: return Skip(Padding(8)) && ReadScalar<double>(value);
      // The payload has the layout of a string, so the digits are kept as text. Encoding such a
      // value again yields a kString, not a kLargeInt.
      case kLargeInt: [[fallthrough]];
      case kString: return ReadString(value);
      case kBytes: return ReadTypedList<std::uint8_t>(value);
      case kInt32List: return ReadTypedList<std::int32_t>(value);
      case kInt64List: return ReadTypedList<std::int64_t>(value);
      case kFloat64List: return ReadTypedList<double>(value);
      case kFloat32List: return ReadTypedList<float>(value);
      case kList: return ReadList(value, depth);
      case kMap: return ReadMap(value, depth);
      default: return false;
    }
  }

 private:
  std::size_t Remaining() const { return size_ - position_; }

  // The outer modulo turns a full step into none: at position 1 with alignment 8 the result is 7,
  // at position 8 it is 0 rather than 8.
  std::size_t Padding(std::size_t alignment) const {
    return (alignment - position_ % alignment) % alignment;
  }

  bool Skip(std::size_t count) {
    if (count > Remaining()) return false;
    position_ += count;
    return true;
  }

  template <typename T>
  bool ReadRaw(T& out) {
    // Comparing with what is left, instead of adding to the position, cannot overflow. The memcpy
    // below allows for values that lie unaligned in the message.
    if (sizeof(T) > Remaining()) return false;
    std::memcpy(&out, data_ + position_, sizeof(T));
    position_ += sizeof(T);
    return true;
  }

  template <typename T>
  bool ReadScalar(AppValue& value) {
    T scalar{};
    if (!ReadRaw(scalar)) return false;
    value = scalar;
    return true;
  }

  // Accepts a small size in a wide form too: FE 05 00 reads as 5. Past the first two cases the
  // byte can only be 255.
  bool ReadSize(std::size_t& size) {
    std::uint8_t first = 0;
    if (!ReadByte(first)) return false;
    if (first <= kLargestOneByteSize) {
      size = first;
      return true;
    }
    if (first == 254) {
      std::uint16_t wide = 0;
      if (!ReadRaw(wide)) return false;
      size = wide;
      return true;
    }
    std::uint32_t wider = 0;
    if (!ReadRaw(wider)) return false;
    size = wider;
    return true;
  }

  bool ReadString(AppValue& value) {
    std::size_t size = 0;
    if (!ReadSize(size) || size > Remaining()) return false;
    value = std::string(reinterpret_cast<const char*>(data_ + position_), size);
    position_ += size;
    return true;
  }

  template <typename T>
  bool ReadTypedList(AppValue& value) {
    std::size_t count = 0;
    // The padding is skipped first so that the count is held against the element bytes alone.
    // Dividing instead of multiplying keeps a huge count from overflowing, and the test bounds the
    // allocation below.
    if (!ReadSize(count) || !Skip(Padding(sizeof(T))) || count > Remaining() / sizeof(T)) {
      return false;
    }
    std::vector<T> list(count);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (count > 0) std::memcpy(list.data(), data_ + position_, count * sizeof(T));
    position_ += count * sizeof(T);
    value = std::move(list);
    return true;
  }

  bool ReadList(AppValue& value, int depth) {
    std::size_t count = 0;
    // Every element takes at least its tag byte: a larger count is a lie.
    if (!ReadSize(count) || count > Remaining()) return false;
    AppList list(count);
    for (AppValue& element : list) {
      if (!ReadValue(element, depth + 1)) return false;
    }
    value = std::move(list);
    return true;
  }

  bool ReadMap(AppValue& value, int depth) {
    std::size_t count = 0;
    // An entry needs at least two tag bytes, one for its key and one for its value: with 5 bytes
    // left, a count of 3 is refused before any memory is taken.
    if (!ReadSize(count) || count > Remaining() / 2) return false;
    AppMap map(count);
    for (auto& entry : map) {
      if (!ReadValue(entry.first, depth + 1) || !ReadValue(entry.second, depth + 1)) return false;
    }
    value = std::move(map);
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  // Never exceeds size_, since each advance is checked first; Remaining() relies on that, as its
  // unsigned subtraction would otherwise wrap.
  std::size_t position_ = 0;
};

}  // namespace

// Switches on the variant index, so the case numbers follow the order of alternatives in AppValue
// and must change with it.
void EncodeValue(const AppValue& value, std::vector<std::uint8_t>& out) {
  const auto& data = value.data;
  switch (data.index()) {
    case 0: out.push_back(kNull); break;
    case 1: out.push_back(std::get<bool>(data) ? kTrue : kFalse); break;
    case 2:
      out.push_back(kInt32);
      WriteRaw(std::get<std::int32_t>(data), out);
      break;
    case 3:
      out.push_back(kInt64);
      WriteRaw(std::get<std::int64_t>(data), out);
      break;
    case 4:
      out.push_back(kFloat64);
      WritePadding(8, out);
      WriteRaw(std::get<double>(data), out);
      break;
    case 5: {
      const std::string& text = std::get<std::string>(data);
      out.push_back(kString);
      WriteSize(text.size(), out);
      out.insert(out.end(), text.begin(), text.end());
      break;
    }
    case 6: WriteTypedList(kBytes, std::get<std::vector<std::uint8_t>>(data), out); break;
    case 7: WriteTypedList(kInt32List, std::get<std::vector<std::int32_t>>(data), out); break;
    case 8: WriteTypedList(kInt64List, std::get<std::vector<std::int64_t>>(data), out); break;
    case 9: WriteTypedList(kFloat64List, std::get<std::vector<double>>(data), out); break;
    case 10: {
      const AppList& list = std::get<AppList>(data);
      out.push_back(kList);
      WriteSize(list.size(), out);
      for (const AppValue& element : list) EncodeValue(element, out);
      break;
    }
    case 11: {
      const AppMap& map = std::get<AppMap>(data);
      out.push_back(kMap);
      WriteSize(map.size(), out);
      for (const auto& entry : map) {
        EncodeValue(entry.first, out);
        EncodeValue(entry.second, out);
      }
      break;
    }
    case 12: WriteTypedList(kFloat32List, std::get<std::vector<float>>(data), out); break;
  }
}

// Both values go into the same buffer so that the padding of the arguments allows for the name.
// With the method "ab" the name takes 4 bytes, a float64 tag sits at 4, and three zeros bring the
// number to offset 8.
std::vector<std::uint8_t> EncodeMethodCall(const std::string& method, const AppValue& arguments) {
  std::vector<std::uint8_t> out;
  EncodeValue(AppValue(method), out);
  EncodeValue(arguments, out);
  return out;
}

std::optional<AppValue> DecodeValue(const std::uint8_t* data, std::size_t size) {
  Reader reader(data, size);
  AppValue value;
  if (!reader.ReadValue(value) || !reader.AtEnd()) return std::nullopt;
  return value;
}

std::optional<AppMethodCall> DecodeMethodCall(const std::uint8_t* data, std::size_t size) {
  Reader reader(data, size);
  AppValue method;
  AppMethodCall call;
  if (!reader.ReadValue(method) || !std::holds_alternative<std::string>(method.data) ||
      !reader.ReadValue(call.arguments) || !reader.AtEnd()) {
    return std::nullopt;
  }
  call.method = std::get<std::string>(method.data);
  return call;
}

// The kind starts as kUndecodable and changes only once the whole envelope has been checked, so
// each early return reports a malformed reply. Other fields may already be filled by then; read
// the kind first.
AppReply DecodeReply(const std::uint8_t* data, std::size_t size) {
  AppReply reply;
  if (size == 0) {
    reply.kind = AppReply::Kind::kNotImplemented;
    return reply;
  }
  // The envelope byte counts towards padding: in a successful float64 reply the tag is at 1, six
  // zeros follow, and the number starts at 8.
  Reader reader(data, size);
  std::uint8_t envelope = 0;
  (void)reader.ReadByte(envelope);  // size > 0: there is a first byte
  if (envelope == 0) {
    if (reader.ReadValue(reply.value) && reader.AtEnd()) reply.kind = AppReply::Kind::kSuccess;
    return reply;
  }
  if (envelope != 1) return reply;
  AppValue code;
  AppValue message;
  if (!reader.ReadValue(code) || !std::holds_alternative<std::string>(code.data) ||
      !reader.ReadValue(message) || !reader.ReadValue(reply.details)) {
    return reply;
  }
  const bool messageIsText = std::holds_alternative<std::string>(message.data);
  if (!messageIsText && !std::holds_alternative<std::monostate>(message.data)) return reply;
  // Other platforms may append a stack trace; it carries nothing for us.
  AppValue stackTrace;
  // One further value is allowed after the details, but it must be well formed and end the
  // message.
  if (!reader.AtEnd() && (!reader.ReadValue(stackTrace) || !reader.AtEnd())) return reply;
  reply.kind = AppReply::Kind::kError;
  reply.code = std::get<std::string>(code.data);
  if (messageIsText) reply.message = std::get<std::string>(message.data);
  return reply;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
  }
  return out;
}

}  // namespace standin
