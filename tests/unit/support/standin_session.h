// StandinSession: points the engine stand-in at a fresh transcript (and
// optionally a script) for one test, reads back what crossed, and pumps this
// thread's messages while waiting for it.
#ifndef TAVOLINIX_TESTS_UNIT_SUPPORT_STANDIN_SESSION_H_
#define TAVOLINIX_TESTS_UNIT_SUPPORT_STANDIN_SESSION_H_

#include <string>
#include <vector>

#include "tests/common/cerr_capture.h"

namespace testing_support {

class StandinSession {
 public:
  // Sets TAVOLINIX_STANDIN_TRANSCRIPT to a new file and, when `script` is
  // not empty, TAVOLINIX_STANDIN_SCRIPT to a file holding it. Must be made
  // before the engine is, which reads them.
  explicit StandinSession(const std::string& script = "");
  // Unsets both variables and deletes the files.
  ~StandinSession();
  StandinSession(const StandinSession&) = delete;
  StandinSession& operator=(const StandinSession&) = delete;

  // Returns every transcript line, in order.
  std::vector<std::string> AllLines() const;
  // Returns the transcript lines of type `type` ("t"), in order.
  std::vector<std::string> Lines(const std::string& type) const;
  // Returns the lines of type `type` that contain every one of `fragments`.
  std::vector<std::string> LinesOf(const std::string& type,
                                   const std::vector<std::string>& fragments) const;

  // Pumps messages until a line of type `type` exists or 10 s have passed;
  // returns whether it came.
  bool WaitForLine(const std::string& type) const;

 private:
  std::string transcriptPath_;
  std::string scriptPath_;
};

// Returns true when the transcript line's type ("t") is `type`.
bool IsOfType(const std::string& line, const std::string& type);

// Returns the text of the string field `name` of a transcript line (the
// escapes of quotes and backslashes undone), or "<missing>".
std::string StringField(const std::string& line, const std::string& name);

// Returns the raw JSON text of the field `name` of a transcript line (a
// string keeps its quotes), or "<absent>".
std::string Field(const std::string& line, const std::string& name);

// Pumps this thread's messages until `done()` holds or `timeoutMs` have
// passed; returns whether it held.
template <typename Condition>
bool PumpUntil(Condition done, unsigned timeoutMs = 10000);

using test_common::CerrCapture;

// Pumps once: dispatches what is queued, then waits up to `milliseconds` for
// more input. Used by PumpUntil.
void PumpMessagesFor(unsigned milliseconds);
// Returns milliseconds from a fixed start, for deadlines.
unsigned long long NowMs();

template <typename Condition>
bool PumpUntil(Condition done, unsigned timeoutMs) {
  const unsigned long long deadline = NowMs() + timeoutMs;
  while (!done()) {
    if (NowMs() >= deadline) return false;
    PumpMessagesFor(20);
  }
  return true;
}

}  // namespace testing_support

#endif  // TAVOLINIX_TESTS_UNIT_SUPPORT_STANDIN_SESSION_H_
