// Test helpers around the engine stand-in's transcript and demo bundle.
#ifndef TAVOLINIX_TESTS_UNIT_PLUGINS_STANDIN_TRANSCRIPT_H_
#define TAVOLINIX_TESTS_UNIT_PLUGINS_STANDIN_TRANSCRIPT_H_

#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"

namespace tavolinix::testing {

// Points TAVOLINIX_STANDIN_TRANSCRIPT at a fresh file for the object's
// lifetime; the stand-in reads the variable on every line it writes.
class ScopedTranscript {
 public:
  ScopedTranscript();
  ~ScopedTranscript();
  ScopedTranscript(const ScopedTranscript&) = delete;
  ScopedTranscript& operator=(const ScopedTranscript&) = delete;

  // Returns the transcript's lines, in the order written.
  std::vector<std::string> Lines() const;

 private:
  std::string path_;
};

// Returns the text of the string field `name` of one transcript line (JSON
// escapes undone), or "<missing>" when the line has no such string field.
std::string StringField(const std::string& line, const std::string& name);

// Returns true when the transcript line's type (`t`) is `type`.
bool IsOfType(const std::string& line, const std::string& type);

// An engine created on the demo bundle beside the test executable, destroyed
// with this object unless a view controller took it over.
class StandinEngine {
 public:
  StandinEngine();
  ~StandinEngine();
  StandinEngine(const StandinEngine&) = delete;
  StandinEngine& operator=(const StandinEngine&) = delete;

  FlutterDesktopEngineRef Get() const { return engine_; }
  // Hands the engine to a view controller, which ends it from then on.
  FlutterDesktopEngineRef Release();

 private:
  FlutterDesktopEngineRef engine_ = nullptr;
};

}  // namespace tavolinix::testing

#endif  // TAVOLINIX_TESTS_UNIT_PLUGINS_STANDIN_TRANSCRIPT_H_
