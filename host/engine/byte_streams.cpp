#include "host/engine/byte_streams.h"

#include <cstring>

namespace tavolinix_client_wrapper {

bool ByteStreamReader::ReadBytes(void* destination, std::size_t count) {
  if (count > remaining()) return false;
  // NOTE: memcpy with a null pointer is undefined even for zero bytes, and an
  // empty vector's data() may be null.
  if (count != 0) std::memcpy(destination, bytes_ + position_, count);
  position_ += count;
  return true;
}

bool ByteStreamReader::SkipAlignment(std::size_t alignment) {
  const std::size_t misalignment = position_ % alignment;
  if (misalignment == 0) return true;
  const std::size_t padding = alignment - misalignment;
  if (padding > remaining()) return false;
  position_ += padding;
  return true;
}

void ByteStreamWriter::WriteBytes(const void* bytes, std::size_t count) {
  if (count == 0) return;
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  buffer_->insert(buffer_->end(), first, first + count);
}

void ByteStreamWriter::WriteAlignment(std::size_t alignment) {
  const std::size_t misalignment = buffer_->size() % alignment;
  if (misalignment != 0) buffer_->resize(buffer_->size() + alignment - misalignment, 0);
}

}  // namespace tavolinix_client_wrapper
