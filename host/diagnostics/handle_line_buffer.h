// A stream buffer that writes whole lines to a Win32 file handle, one write
// per line: the C++ standard streams' way into the host's log.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_HANDLE_LINE_BUFFER_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_HANDLE_LINE_BUFFER_H_

#include <windows.h>

#include <streambuf>
#include <string>

namespace tavolinix {

// NOTE: std::cerr flushes after every insertion, so a line written as several
// pieces would reach a shared file as several writes, between which another
// process's line could land. This buffer holds a line until its end and then
// writes it in one piece; flushes do not cut it. A line longer than the cap
// is written in cap-sized pieces.
class HandleLineBuffer : public std::streambuf {
 public:
  HandleLineBuffer() = default;
  // Writes to `file` from now on (owned by the caller, alive while used).
  void Target(HANDLE file) { target = file; }

 protected:
  int_type overflow(int_type character) override;

 private:
  static constexpr std::size_t kMaxLineBytes = 4096;
  void WritePending();

  HANDLE target = nullptr;
  std::string pending;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_HANDLE_LINE_BUFFER_H_
