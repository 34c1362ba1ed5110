// The stand-in's transcript: one JSON object a line, appended and flushed at
// once, so that a test can read it while the process runs or after it died.
#ifndef TAVOLINIX_STANDINS_ENGINE_TRANSCRIPT_H_
#define TAVOLINIX_STANDINS_ENGINE_TRANSCRIPT_H_

#include <cstdint>
#include <string>

namespace standin {

// Builds the fields of one transcript line: Add* append `"name":value`.
class TranscriptLine {
 public:
  explicit TranscriptLine(const char* type);

  TranscriptLine& AddString(const char* name, const std::string& utf8);
  TranscriptLine& AddNull(const char* name);
  TranscriptLine& AddBool(const char* name, bool value);
  TranscriptLine& AddInt(const char* name, std::int64_t value);
  // `json` must already be valid JSON text (a list, an object, a number).
  TranscriptLine& AddRaw(const char* name, const std::string& json);

  // Appends the line with pid, ms and epochMs to the transcript file named by
  // TAVOLINIX_STANDIN_TRANSCRIPT; does nothing when the variable is unset.
  void Write();

 private:
  std::string body_;
};

// Returns the process environment variable `name` ("" when unset). Read from
// the process block each time, so a value set at run time counts.
std::string EnvironmentText(const char* name);

// Returns `utf8` as a quoted JSON string.
std::string JsonString(const std::string& utf8);

// Returns the bytes as lower-case hex.
std::string Hex(const std::uint8_t* data, std::size_t size);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_TRANSCRIPT_H_
