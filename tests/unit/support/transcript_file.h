// Test support: the engine stand-in's transcript, read back by in-process
// tests, and a message pump that waits for a condition with a deadline.
#ifndef TAVOLINIX_TESTS_UNIT_SUPPORT_TRANSCRIPT_FILE_H_
#define TAVOLINIX_TESTS_UNIT_SUPPORT_TRANSCRIPT_FILE_H_

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh transcript file in the temp folder that the stand-in writes to
// (TAVOLINIX_STANDIN_TRANSCRIPT) while this object lives; an optional script
// (TAVOLINIX_STANDIN_SCRIPT) runs after the first frame.
class StandinSession {
 public:
  explicit StandinSession(const std::string& name, const std::string& script = "");
  ~StandinSession();
  StandinSession(const StandinSession&) = delete;
  StandinSession& operator=(const StandinSession&) = delete;

  // Returns every line written so far.
  std::vector<std::string> Lines() const;
  // Returns the lines whose type is `type` and that contain every fragment.
  std::vector<std::string> LinesOf(const std::string& type,
                                   const std::vector<std::string>& fragments = {}) const;

 private:
  std::string transcriptPath_;
  std::string scriptPath_;
};

// Dispatches this thread's messages until `done` returns true or `timeoutMs`
// passes; returns whether `done` became true.
bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000);

}  // namespace testing_support

#endif  // TAVOLINIX_TESTS_UNIT_SUPPORT_TRANSCRIPT_FILE_H_
