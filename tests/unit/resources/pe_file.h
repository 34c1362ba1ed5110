// Reads what the loader takes from a PE32+ file's headers and its import and
// export directories, from the file's bytes, without loading it.
#ifndef TAVOLINIX_TESTS_UNIT_RESOURCES_PE_FILE_H_
#define TAVOLINIX_TESTS_UNIT_RESOURCES_PE_FILE_H_

#include <string>
#include <vector>

namespace tavolinix::testing {

struct PeFile {
  // False when the file is missing or not a well-formed 64-bit image.
  bool valid = false;
  // The optional header's subsystem version (major, minor): what Windows
  // takes for the Windows release the program was written for.
  unsigned subsystemMajorVersion = 0;
  unsigned subsystemMinorVersion = 0;
  // The optional header's DllCharacteristics bits (terminal-server aware,
  // ASLR, DEP, ...).
  unsigned dllCharacteristics = 0;
  // The names of the libraries in the import directory, as written there.
  std::vector<std::string> importedLibraries;
  // The module name in the export directory ("" without one).
  std::string exportModuleName;
  // The exported names, as written (C++ names stay decorated).
  std::vector<std::string> exportedNames;
};

// Returns the headers' facts and the import and export directories of the
// image at `path`.
PeFile ReadPeFile(const std::wstring& path);

}  // namespace tavolinix::testing

#endif  // TAVOLINIX_TESTS_UNIT_RESOURCES_PE_FILE_H_
