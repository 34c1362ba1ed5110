// Test support: a fresh transcript file for one test read back as parsed
// lines, a script file, and a message pump that waits for a condition with a
// deadline.
#ifndef TAVOLINIX_TESTS_UNIT_STANDIN_TEST_SUPPORT_H_
#define TAVOLINIX_TESTS_UNIT_STANDIN_TEST_SUPPORT_H_

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standins/engine/app_value.h"

namespace standin_test {

// One transcript line: its fields by name.
class Line {
 public:
  explicit Line(standin::AppMap fields) : fields_(std::move(fields)) {}
  // Returns the field `name`, or null when the line has none.
  const standin::AppValue* Find(const std::string& name) const;
  bool Has(const std::string& name) const { return Find(name) != nullptr; }
  std::string Text(const std::string& name) const;
  long long Integer(const std::string& name) const;
  bool Flag(const std::string& name) const;
  std::string Type() const { return Text("t"); }
  // Returns the field as JSON text, for comparisons of lists and objects.
  std::string Json(const std::string& name) const;

 private:
  standin::AppMap fields_;
};

// Points TAVOLINIX_STANDIN_TRANSCRIPT at a new empty file for its lifetime.
class Transcript {
 public:
  Transcript();
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // Returns every line written so far (a malformed line fails the test).
  std::vector<Line> Lines() const;
  // Returns the lines of type `type`.
  std::vector<Line> OfType(const std::string& type) const;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Points TAVOLINIX_STANDIN_SCRIPT at a file holding `script` for its lifetime.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& script);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

 private:
  std::string path_;
};

// Dispatches this thread's messages until `done` holds or `timeoutMs` passed;
// returns whether it holds.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

// Writes `text` to a new temporary file and returns its path.
std::string WriteTemporaryFile(const std::string& text);

}  // namespace standin_test

#endif  // TAVOLINIX_TESTS_UNIT_STANDIN_TEST_SUPPORT_H_
