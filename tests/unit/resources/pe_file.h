// Reads the import and export directories of a PE32+ file from its bytes, as
// the loader would see them, without loading it.
#ifndef TAVOLINIX_TESTS_UNIT_RESOURCES_PE_FILE_H_
#define TAVOLINIX_TESTS_UNIT_RESOURCES_PE_FILE_H_

#include <string>
#include <vector>

namespace tavolinix::testing {

struct PeDirectories {
  // False when the file is missing or not a well-formed 64-bit image.
  bool valid = false;
  // The names of the libraries in the import directory, as written there.
  std::vector<std::string> importedLibraries;
  // The module name in the export directory ("" without one).
  std::string exportModuleName;
  // The exported names, as written (C++ names stay decorated).
  std::vector<std::string> exportedNames;
};

// Returns the import and export directories of the image at `path`.
PeDirectories ReadPeDirectories(const std::wstring& path);

}  // namespace tavolinix::testing

#endif  // TAVOLINIX_TESTS_UNIT_RESOURCES_PE_FILE_H_
