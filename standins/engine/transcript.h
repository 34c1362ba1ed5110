// The stand-in's transcript: one JSON object a line, appended and flushed at
// once, so that a test can read it while the process runs or after it died.
#ifndef TAVOLINIX_STANDINS_ENGINE_TRANSCRIPT_H_
#define TAVOLINIX_STANDINS_ENGINE_TRANSCRIPT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "standins/engine/app_json.h"

namespace standin {

// Builds the fields of one transcript line: Add* append `"name":value`.
class TranscriptLine {
 public:
  explicit TranscriptLine(const char* type);

  TranscriptLine& AddString(const char* name, const std::string& utf8);
  TranscriptLine& AddNull(const char* name);
  TranscriptLine& AddBool(const char* name, bool value);
  TranscriptLine& AddInt(const char* name, std::int64_t value);
  TranscriptLine& AddStringList(const char* name, const std::vector<std::string>& utf8);
  // `json` must already be valid JSON text (a list, an object, a number).
  TranscriptLine& AddRaw(const char* name, const std::string& json);

  // Appends the line with pid, ms and epochMs to the transcript file named by
  // TAVOLINIX_STANDIN_TRANSCRIPT; does nothing when the variable is unset.
  void Write();

 private:
  std::string type_;
  // The `channel` field, when the line has one: `wait` may look for it.
  std::string channel_;
  std::string body_;
};

// Returns how many lines of type `type` (and, unless `channel` is empty, of
// that channel) this process has written, counted even when no transcript file
// is set. `wait` compares two such counts.
std::uint64_t LinesWrittenOf(const std::string& type, const std::string& channel);

// Returns the process environment variable `name` ("" when unset). Read from
// the process block each time, so a value set at run time counts.
std::string EnvironmentText(const char* name);

// Returns `text` converted to UTF-8 ("" for null or unconvertible text).
std::string Utf8FromWide(const wchar_t* text);

// Returns `utf8` converted to UTF-16 ("" for empty or unconvertible text).
std::wstring WideFromUtf8(const std::string& utf8);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_TRANSCRIPT_H_
