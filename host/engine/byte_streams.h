// ByteStreamReader and ByteStreamWriter: the standard codec's view of a
// message as a sequence of bytes.
//
// The reader never reads past the end of its buffer: every read reports
// whether the bytes were there. Positions count from the start of the whole
// message, since the codec's alignment padding does too. Portable.
#ifndef TAVOLINIX_HOST_ENGINE_BYTE_STREAMS_H_
#define TAVOLINIX_HOST_ENGINE_BYTE_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/engine/client_wrapper_namespace.h"

namespace tavolinix_client_wrapper {

class ByteStreamReader {
 public:
  // `bytes` may be null when `size` is 0; the bytes must outlive the reader.
  ByteStreamReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // Copies the next `count` bytes to `destination` and returns true, or
  // returns false without moving when fewer than `count` are left.
  bool ReadBytes(void* destination, std::size_t count);

  // Reads one number in the host's byte order (little-endian on our targets).
  template <typename T>
  bool ReadScalar(T* value) {
    return ReadBytes(value, sizeof(T));
  }

  // Skips the padding that brings the position to a multiple of `alignment`;
  // returns false when the message ends first. Padding bytes are written as
  // zero; the reader does not insist on it.
  bool SkipAlignment(std::size_t alignment);

  // Returns how many bytes are left to read.
  std::size_t remaining() const { return size_ - position_; }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class ByteStreamWriter {
 public:
  // Appends to `buffer`, which must outlive the writer. The buffer is the
  // whole message so far: alignment counts from its first byte.
  explicit ByteStreamWriter(std::vector<std::uint8_t>* buffer) : buffer_(buffer) {}

  void WriteByte(std::uint8_t byte) { buffer_->push_back(byte); }
  void WriteBytes(const void* bytes, std::size_t count);

  // Writes one number in the host's byte order.
  template <typename T>
  void WriteScalar(T value) {
    WriteBytes(&value, sizeof(T));
  }

  // Appends zero bytes until the size is a multiple of `alignment`.
  void WriteAlignment(std::size_t alignment);

 private:
  std::vector<std::uint8_t>* buffer_;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_BYTE_STREAMS_H_
