#!/usr/bin/env python3
"""A symbol folder in symbol-store layout, as WinDbg, Visual Studio and
symbol servers read it:

  Tavolinix.pdb/<GUID, 32 hex digits><age in hex>/Tavolinix.pdb
  Tavolinix.exe/<TimeDateStamp, 8 hex digits><SizeOfImage in hex>/Tavolinix.exe

A minidump names each module by its timestamp and size, and each image names
its PDB by GUID and age (the CodeView record in its debug directory): the two
keys lead from a dump to the image (for its unwind tables) and to its PDB.

  symbol_store.py add STORE BINARY   files BINARY and the PDB its CodeView
                                     record names (beside BINARY), replacing
                                     the entries of another build
  symbol_store.py toolchain STORE LINE... [--packages NAME...]
                                     writes STORE/toolchain.txt: the lines, and
                                     the installed versions of the packages
"""
import argparse
import pathlib
import shutil
import struct
import subprocess
import sys
import uuid

IMAGE_DEBUG_TYPE_CODEVIEW = 2
DEBUG_DIRECTORY_INDEX = 6
DEBUG_DIRECTORY_ENTRY_SIZE = 28


class NotAnImage(Exception):
    """The file is not a PE image this module can read."""


class PeImage:
    """The parts of a PE image that symbol stores key on: TimeDateStamp,
    SizeOfImage, the CodeView record (PDB GUID, age and name) and the section
    names."""

    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise NotAnImage("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise NotAnImage("no PE signature")
        (_, section_count, self.timestamp, symbol_table, symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic != 0x20B:
            raise NotAnImage("not a 64-bit (PE32+) image")
        self.size_of_image = struct.unpack_from("<I", data, optional + 56)[0]
        directories = optional + 112
        self.debug_rva, self.debug_size = struct.unpack_from(
            "<II", data, directories + 8 * DEBUG_DIRECTORY_INDEX)
        table = optional + optional_size
        self.sections = []
        for index in range(section_count):
            raw_name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<8sIIII", data, table + 40 * index)
            self.sections.append((self._section_name(raw_name, symbol_table, symbol_count),
                                  rva, max(virtual_size, raw_size), raw_offset))

    def _section_name(self, raw: bytes, symbol_table: int, symbol_count: int) -> str:
        name = raw.rstrip(b"\0").decode("latin-1")
        # Long names (such as .debug_info) are "/N", an offset into the string
        # table that follows the COFF symbol table.
        if name.startswith("/") and name[1:].isdigit() and symbol_table:
            strings = symbol_table + 18 * symbol_count
            start = strings + int(name[1:])
            name = self.data[start:self.data.index(b"\0", start)].decode("latin-1")
        return name

    def file_offset(self, rva: int) -> int:
        for _, start, size, raw_offset in self.sections:
            if start <= rva < start + size:
                return raw_offset + rva - start
        raise NotAnImage(f"RVA {rva:#x} lies in no section")

    def codeview(self):
        """Returns (GUID, age, PDB name) of the RSDS CodeView record, or None."""
        if not self.debug_rva:
            return None
        entries = self.file_offset(self.debug_rva)
        for index in range(self.debug_size // DEBUG_DIRECTORY_ENTRY_SIZE):
            entry = entries + index * DEBUG_DIRECTORY_ENTRY_SIZE
            kind, size, _, raw_offset = struct.unpack_from("<IIII", self.data, entry + 12)
            record = self.data[raw_offset:raw_offset + size]
            if kind == IMAGE_DEBUG_TYPE_CODEVIEW and record[:4] == b"RSDS":
                guid = uuid.UUID(bytes_le=record[4:20])
                age = struct.unpack_from("<I", record, 20)[0]
                name = record[24:].split(b"\0")[0].decode("utf-8")
                return guid, age, name
        return None

    @property
    def store_key(self) -> str:
        return f"{self.timestamp:08X}{self.size_of_image:X}"

    @staticmethod
    def read(path) -> "PeImage":
        return PeImage(pathlib.Path(path).read_bytes())


def pdb_store_key(guid: uuid.UUID, age: int) -> str:
    return f"{guid.hex.upper()}{age:X}"


def image_path(store: pathlib.Path, name: str, timestamp: int, size_of_image: int) -> pathlib.Path:
    return store / name / f"{timestamp:08X}{size_of_image:X}" / name


def pdb_path(store: pathlib.Path, name: str, guid: uuid.UUID, age: int) -> pathlib.Path:
    return store / name / pdb_store_key(guid, age) / name


def pdb_file_name(recorded: str) -> str:
    """The bare file name of the PDB a CodeView record names (a Windows or a
    POSIX path, or already a bare name)."""
    return recorded.replace("\\", "/").rsplit("/", 1)[-1]


def file_into(target: pathlib.Path, source: pathlib.Path) -> None:
    """Copies SOURCE to TARGET (STORE/name/key/name) and removes the other
    keys under STORE/name: the folder holds one build, the one just made."""
    entry = target.parent.parent
    if entry.is_dir():
        for key in entry.iterdir():
            if key != target.parent:
                shutil.rmtree(key)
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)


def add(store: pathlib.Path, binary: pathlib.Path) -> None:
    image = PeImage.read(binary)
    record = image.codeview()
    if record is None:
        raise SystemExit(f"{binary}: no CodeView record in its debug directory")
    guid, age, recorded = record
    pdb_name = pdb_file_name(recorded)
    pdb = binary.with_name(pdb_name)
    if not pdb.is_file():
        raise SystemExit(f"{binary}: its PDB {pdb_name} is not beside it")
    file_into(image_path(store, binary.name, image.timestamp, image.size_of_image), binary)
    file_into(pdb_path(store, pdb_name, guid, age), pdb)


def describe_toolchain(store: pathlib.Path, lines: list, packages: list) -> None:
    versions = []
    if packages and shutil.which("dpkg-query"):
        versions = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n", *packages],
                                  check=True, capture_output=True, text=True).stdout.splitlines()
    store.mkdir(parents=True, exist_ok=True)
    text = "".join(f"{line}\n" for line in [*lines, *versions])
    target = store / "toolchain.txt"
    if not target.exists() or target.read_text(encoding="utf-8") != text:
        target.write_text(text, encoding="utf-8")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    adding = commands.add_parser("add")
    adding.add_argument("store", type=pathlib.Path)
    adding.add_argument("binary", type=pathlib.Path)
    toolchain = commands.add_parser("toolchain")
    toolchain.add_argument("store", type=pathlib.Path)
    toolchain.add_argument("lines", nargs="*")
    toolchain.add_argument("--packages", nargs="*", default=[])
    arguments = parser.parse_args()
    try:
        if arguments.command == "add":
            add(arguments.store, arguments.binary)
        else:
            describe_toolchain(arguments.store, arguments.lines, arguments.packages)
    except (NotAnImage, OSError, struct.error) as error:
        print(f"symbol_store.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
