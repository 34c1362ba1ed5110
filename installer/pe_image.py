"""Reads the headers of a Windows PE file (executable or DLL): its sections,
data directories, imported libraries and exported names.
"""
import struct

EXPORT_DIRECTORY, IMPORT_DIRECTORY, RESOURCE_DIRECTORY = 0, 1, 2
DELAY_IMPORT_DIRECTORY = 13
IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA = 0x0020
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE = 0x8000


class NotPortableExecutable(ValueError):
    pass


class PeImage:
    """The parts of a PE file's headers that our checks read."""

    def __init__(self, data: bytes):
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise NotPortableExecutable("no MZ header")
        pe, = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise NotPortableExecutable("no PE header")
        self.data = data
        sections_count, = struct.unpack_from("<H", data, pe + 6)
        optional_size, = struct.unpack_from("<H", data, pe + 20)
        optional = pe + 24
        magic, = struct.unpack_from("<H", data, optional)
        # The same offsets in PE32 and PE32+ optional headers.
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
        pe32_plus = magic == 0x20B
        self.is_64bit = pe32_plus
        # The version of the linker that made the image: a Visual Studio
        # link writes its toolset's (14.38 for 17.8).
        self.linker_version = struct.unpack_from("<BB", data, optional + 2)
        self.linker_version_offset = optional + 2
        # Where the DllCharacteristics field is, for fixtures that clear a flag.
        self.dll_characteristics_offset = optional + 70
        self._directories_count, = struct.unpack_from("<I", data, optional + (108 if pe32_plus else 92))
        self._directories = optional + (112 if pe32_plus else 96)
        self._sections = []
        for index in range(sections_count):
            start = optional + optional_size + 40 * index
            virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from(
                "<IIII", data, start + 8)
            self._sections.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def directory(self, index: int) -> tuple:
        """Returns (RVA, size) of a data directory; (0, 0) when absent."""
        if index >= self._directories_count:
            return 0, 0
        return struct.unpack_from("<II", self.data, self._directories + 8 * index)

    def file_offset(self, rva: int) -> int:
        for address, size, pointer in self._sections:
            if address <= rva < address + size:
                return rva - address + pointer
        raise NotPortableExecutable(f"RVA {rva:#x} is in no section")

    def text_at(self, rva: int) -> str:
        """Returns the zero-terminated ASCII text at an RVA."""
        start = self.file_offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace")

    def _descriptor_names(self, directory: int, size: int, name_at: int) -> list:
        rva, _ = self.directory(directory)
        if rva == 0:
            return []
        names = []
        offset = self.file_offset(rva)
        while True:
            descriptor = self.data[offset:offset + size]
            if len(descriptor) < size or not any(descriptor):
                return names
            name_rva, = struct.unpack_from("<I", descriptor, name_at)
            names.append(self.text_at(name_rva))
            offset += size

    def imported_libraries(self) -> list:
        """Returns the names of the DLLs the image imports, delay-loaded ones
        included, as the image spells them."""
        # IMAGE_IMPORT_DESCRIPTOR: 20 bytes, Name at 12; the delay-load
        # descriptor: 32 bytes, DllNameRVA at 4.
        return (self._descriptor_names(IMPORT_DIRECTORY, 20, 12)
                + self._descriptor_names(DELAY_IMPORT_DIRECTORY, 32, 4))

    def exported_names(self) -> list:
        """Returns the names the image exports (decorated as they are)."""
        rva, _ = self.directory(EXPORT_DIRECTORY)
        if rva == 0:
            return []
        export = self.file_offset(rva)
        count, = struct.unpack_from("<I", self.data, export + 24)
        names_rva, = struct.unpack_from("<I", self.data, export + 32)
        names_offset = self.file_offset(names_rva)
        return [self.text_at(struct.unpack_from("<I", self.data, names_offset + 4 * index)[0])
                for index in range(count)]
