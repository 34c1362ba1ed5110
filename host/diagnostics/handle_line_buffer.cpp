#include "host/diagnostics/handle_line_buffer.h"

namespace tavolinix {

HandleLineBuffer::int_type HandleLineBuffer::overflow(int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  pending.push_back(traits_type::to_char_type(character));
  if (pending.back() == '\n' || pending.size() >= kMaxLineBytes) WritePending();
  return character;
}

void HandleLineBuffer::WritePending() {
  DWORD written = 0;
  // A line that cannot be written is lost; the host runs on regardless.
  if (target != nullptr) {
    (void)WriteFile(target, pending.data(), static_cast<DWORD>(pending.size()), &written, nullptr);
  }
  pending.clear();
}

}  // namespace tavolinix
