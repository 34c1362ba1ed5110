/*
 * Gathers stream output in `pending` and writes it out by lines: overflow and xsputn both feed
 * Append under the lock, and with no put area set, no character bypasses them.
 */
#include "host/diagnostics/handle_line_buffer.h"

namespace tavolinix {

bool HandleLineBuffer::Target(HANDLE file) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  const std::lock_guard<std::mutex> held(lock);
  target.Reset(duplicate);
  return true;
}

void HandleLineBuffer::WritePartialLine() {
  const std::lock_guard<std::mutex> held(lock);
  if (!pending.empty()) WritePending();
}

HandleLineBuffer::int_type HandleLineBuffer::overflow(int_type character) {
  // eof carries no character; not_eof turns it into a value that reports success.
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  const char text = traits_type::to_char_type(character);
  const std::lock_guard<std::mutex> held(lock);
  Append(&text, 1);
  return character;
}

std::streamsize HandleLineBuffer::xsputn(const char_type* text, std::streamsize count) {
  if (count <= 0) return 0;
  const std::lock_guard<std::mutex> held(lock);
  Append(text, static_cast<std::size_t>(count));
  return count;
}

void HandleLineBuffer::Append(const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    pending.push_back(text[i]);
    // Tested after the push: an unbroken run of 5000 bytes goes out as 4096, and 904 wait for
    // their newline.
    if (text[i] == '\n' || pending.size() >= kMaxLineBytes) WritePending();
  }
}

void HandleLineBuffer::WritePending() {
  DWORD written = 0;
  // A line that cannot be written is lost; the host runs on regardless.
  if (target) (void)WriteFile(target.Get(), pending.data(), static_cast<DWORD>(pending.size()), &written, nullptr);
  // Cleared even without a target or after a failed write, so `pending` cannot outgrow the cap.
  pending.clear();
}

}  // namespace tavolinix
