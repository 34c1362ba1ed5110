#include "standins/engine/followed_file.h"

namespace standin {

namespace {

// What one call reads at most, so that a burst appended at once cannot hold
// the window's thread: the rest comes at the next tick.
constexpr DWORD kReadChunkBytes = 64 * 1024;

}  // namespace

FollowedFile::FollowedFile(const std::wstring& path) : path_(path) {
  LARGE_INTEGER size{};
  if (Open() && GetFileSizeEx(file_.Get(), &size)) offset_ = static_cast<std::uint64_t>(size.QuadPart);
}

bool FollowedFile::Open() {
  if (file_) return true;
  // Every sharing mode: the harness appends to the file (and may replace it)
  // while it is open here.
  file_.Reset(tavolinix::NullIfInvalid(CreateFileW(path_.c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  return static_cast<bool>(file_);
}

std::vector<std::string> FollowedFile::TakeNewLines() {
  std::vector<std::string> lines;
  LARGE_INTEGER size{};
  if (!Open() || !GetFileSizeEx(file_.Get(), &size) || static_cast<std::uint64_t>(size.QuadPart) <= offset_) {
    return lines;
  }
  const std::uint64_t available = static_cast<std::uint64_t>(size.QuadPart) - offset_;
  std::string chunk(available < kReadChunkBytes ? static_cast<std::size_t>(available) : kReadChunkBytes, '\0');
  // The offset goes in the OVERLAPPED structure: a synchronous handle reads
  // there and waits for the data.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset_);
  at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
  DWORD read = 0;
  if (!ReadFile(file_.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, &at)) return lines;
  offset_ += read;
  partialLine_.append(chunk, 0, read);
  std::size_t start = 0;
  for (std::size_t end = partialLine_.find('\n'); end != std::string::npos; end = partialLine_.find('\n', start)) {
    std::size_t lineEnd = end;
    if (lineEnd > start && partialLine_[lineEnd - 1] == '\r') --lineEnd;
    lines.push_back(partialLine_.substr(start, lineEnd - start));
    start = end + 1;
  }
  partialLine_.erase(0, start);
  return lines;
}

}  // namespace standin
