#include "tests/unit/plugins/standin_transcript.h"

#include <windows.h>

#include <fstream>
#include <utility>

namespace tavolinix::testing {

ScopedTranscript::ScopedTranscript() {
  static int serial = 0;
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  path_ = std::string(folder, length) + "tavolinix_plugins_test_" +
          std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial) + ".jsonl";
  (void)DeleteFileA(path_.c_str());  // a left-over of an earlier run may exist
  SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", path_.c_str());
}

ScopedTranscript::~ScopedTranscript() {
  SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", nullptr);
  (void)DeleteFileA(path_.c_str());
}

std::vector<std::string> ScopedTranscript::Lines() const {
  std::vector<std::string> lines;
  std::ifstream file(path_, std::ios::binary);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string StringField(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  size_t at = line.find(key);
  if (at == std::string::npos) return "<missing>";
  std::string text;
  for (at += key.size(); at < line.size() && line[at] != '"'; ++at) {
    // The names and hex texts the tests read carry no escapes beyond these.
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    text += line[at];
  }
  return text;
}

bool IsOfType(const std::string& line, const std::string& type) {
  return line.find("\"t\":\"" + type + "\"") != std::string::npos;
}

StandinEngine::StandinEngine() {
  FlutterDesktopEngineProperties properties{};
  // Relative paths: the engine resolves them against the executable's folder,
  // where the build puts the demo bundle.
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\icudtl.dat";
  properties.aot_library_path = L"data\\app.so";
  properties.dart_entrypoint = "";
  engine_ = FlutterDesktopEngineCreate(&properties);
}

StandinEngine::~StandinEngine() {
  if (engine_ != nullptr) (void)FlutterDesktopEngineDestroy(engine_);
}

FlutterDesktopEngineRef StandinEngine::Release() { return std::exchange(engine_, nullptr); }

}  // namespace tavolinix::testing
