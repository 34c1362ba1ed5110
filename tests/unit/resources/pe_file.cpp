/*
 * Parses a 64-bit PE image from its raw bytes. ReadPeFile loads the whole file into a PeImage,
 * whose ParseHeaders must succeed before the directories are read, since the section table it
 * fills is what maps RVAs to file offsets. The import and export readers then follow RVAs through
 * ReadAt and TextAt, and stop at the first table record they cannot read, keeping what they have
 * gathered.
 */
#include "tests/unit/resources/pe_file.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace tavolinix::testing {
namespace {

// The file's bytes and its section table, for turning addresses (RVAs) into
// file offsets. Every read is bounds-checked: a broken file must fail the
// test, not crash it.
class PeImage {
 public:
  explicit PeImage(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

  // Reads the headers; false when this is not a PE32+ image.
  bool ParseHeaders() {
    IMAGE_DOS_HEADER dos;
    if (!Read(0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return false;
    // A negative e_lfanew becomes a huge offset here, which Read then refuses.
    const size_t ntOffset = static_cast<size_t>(dos.e_lfanew);
    if (!Read(ntOffset, &nt_) || nt_.Signature != IMAGE_NT_SIGNATURE ||
        nt_.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      return false;
    }
    // The section table starts right after the optional header, whose size the file itself states.
    // With the NT headers at 128 and an optional header of 240 bytes, that is 128 + 24 + 240 =
    // 392.
    const size_t sectionsOffset = ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                  nt_.FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt_.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section;
      if (!Read(sectionsOffset + i * sizeof section, &section)) return false;
      sections_.push_back(section);
    }
    return true;
  }

  const IMAGE_OPTIONAL_HEADER64& OptionalHeader() const { return nt_.OptionalHeader; }

  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    return nt_.OptionalHeader.DataDirectory[index];
  }

  // Copies the record at `rva`; false when it lies outside the file.
  template <typename Record>
  bool ReadAt(DWORD rva, Record* record) const {
    size_t offset = 0;
    return FileOffset(rva, &offset) && Read(offset, record);
  }

  // Returns the NUL-terminated text at `rva` ("" when outside the file).
  std::string TextAt(DWORD rva) const {
    size_t offset = 0;
    if (!FileOffset(rva, &offset)) return std::string();
    std::string text;
    while (offset < bytes_.size() && bytes_[offset] != '\0') text += bytes_[offset++];
    return text;
  }

 private:
  template <typename Record>
  bool Read(size_t offset, Record* record) const {
    // The first test keeps the unsigned subtraction from wrapping. In a 100-byte file, an 8-byte
    // record at offset 96 is refused because only 4 bytes remain.
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(Record)) return false;
    std::memcpy(record, bytes_.data() + offset, sizeof(Record));
    return true;
  }

  bool FileOffset(DWORD rva, size_t* offset) const {
    for (const IMAGE_SECTION_HEADER& section : sections_) {
      const DWORD size = section.SizeOfRawData;
      // Only the raw size counts, as addresses beyond it have no bytes in the file. For a section
      // at RVA 0x1000 with raw data at 0x400, RVA 0x1234 gives offset 0x634.
      if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size) {
        *offset = section.PointerToRawData + (rva - section.VirtualAddress);
        return true;
      }
    }
    return false;
  }

  std::vector<char> bytes_;
  IMAGE_NT_HEADERS64 nt_{};
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

std::vector<std::string> ImportedLibraries(const PeImage& image) {
  std::vector<std::string> names;
  DWORD rva = image.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
  if (rva == 0) return names;
  // The descriptor array ends with an all-zero entry.
  for (IMAGE_IMPORT_DESCRIPTOR descriptor; image.ReadAt(rva, &descriptor) && descriptor.Name != 0;
       rva += sizeof descriptor) {
    names.push_back(image.TextAt(descriptor.Name));
  }
  return names;
}

void ReadExports(const PeImage& image, PeFile* result) {
  const DWORD rva = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress;
  IMAGE_EXPORT_DIRECTORY exports;
  if (rva == 0 || !image.ReadAt(rva, &exports)) return;
  result->exportModuleName = image.TextAt(exports.Name);
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    DWORD nameRva = 0;
    // AddressOfNames leads to an array of 4-byte RVAs, not to the texts: the entry for i = 3 lies
    // 12 bytes in.
    if (!image.ReadAt(exports.AddressOfNames + i * sizeof nameRva, &nameRva)) return;
    result->exportedNames.push_back(image.TextAt(nameRva));
  }
}

}  // namespace

PeFile ReadPeFile(const std::wstring& path) {
  PeFile result;
  std::ifstream file(path.c_str(), std::ios::binary);
  if (!file.is_open()) return result;
  PeImage image(std::vector<char>(std::istreambuf_iterator<char>(file), {}));
  if (!image.ParseHeaders()) return result;
  // Depends on the headers alone; an unreadable import or export directory leaves this true and
  // the lists short or empty.
  result.valid = true;
  const IMAGE_OPTIONAL_HEADER64& header = image.OptionalHeader();
  result.subsystemMajorVersion = header.MajorSubsystemVersion;
  result.subsystemMinorVersion = header.MinorSubsystemVersion;
  result.dllCharacteristics = header.DllCharacteristics;
  result.importedLibraries = ImportedLibraries(image);
  ReadExports(image, &result);
  return result;
}

}  // namespace tavolinix::testing
