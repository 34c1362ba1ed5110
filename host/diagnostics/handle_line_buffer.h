// A stream buffer that writes whole lines to a Win32 file handle, one write
// per line: the C++ standard streams' way into the host's log.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_HANDLE_LINE_BUFFER_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_HANDLE_LINE_BUFFER_H_

#include <windows.h>

#include <mutex>
#include <streambuf>
#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// NOTE: std::cerr flushes after every insertion, so a line written as several
// pieces would reach a shared file as several writes, between which another
// process's line could land. This buffer holds a line until its end and then
// writes it in one piece; flushes do not cut it. A line longer than the cap
// is written in cap-sized pieces.
// Safe across threads: with a runtime shared by the host, the plugins and the
// engine (Visual Studio's /MD), every module's std::cerr comes here, from the
// window's thread and the plugins' own threads alike. Pieces of one insertion
// stay together; lines of two threads that write at once may interleave, as
// they would on a console.
class HandleLineBuffer : public std::streambuf {
 public:
  HandleLineBuffer() = default;

  // Writes to a duplicate of `file` of its own from now on, so that the
  // caller may close `file` whenever it likes; the previous duplicate is
  // closed once no write uses it. Returns false, keeping the previous target,
  // when the duplicate cannot be made.
  bool Target(HANDLE file);

  // Writes a line that has not ended yet, as it is: at exit, nothing pending
  // is lost.
  void WritePartialLine();

 protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(const char_type* text, std::streamsize count) override;

 private:
  static constexpr std::size_t kMaxLineBytes = 4096;
  // Both with `lock` held.
  void Append(const char* text, std::size_t count);
  void WritePending();

  std::mutex lock;
  UniqueKernelHandle target;
  std::string pending;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_HANDLE_LINE_BUFFER_H_
