// The file a script follows (`follow FILE`): the lines a harness appends to
// it while the instance runs. Reading starts at the file's size when the
// command ran, so an instance restarted with the same script never replays
// what its predecessor ran.
#ifndef TAVOLINIX_STANDINS_ENGINE_FOLLOWED_FILE_H_
#define TAVOLINIX_STANDINS_ENGINE_FOLLOWED_FILE_H_

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/unique_handle.h"

namespace standin {

class FollowedFile {
 public:
  // Starts at the end of the file at `path` (at its start when there is no
  // such file yet: everything written to it later is new).
  explicit FollowedFile(const std::wstring& path);

  // Returns the lines completed since the last call, without their line
  // ends. A line still being written (no '\n' yet) waits for the next call.
  std::vector<std::string> TakeNewLines();

 private:
  bool Open();

  const std::wstring path_;
  tavolinix::UniqueKernelHandle file_;
  std::uint64_t offset_ = 0;
  std::string partialLine_;
};

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_FOLLOWED_FILE_H_
