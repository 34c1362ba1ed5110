#!/usr/bin/env python3
"""Checks the symbol folder against dist/ with LLVM's own readers (not the
build's store script): every shipped binary names its PDB in its debug
directory, the symbol folder holds that PDB under <GUID><age> with the same
GUID and age inside it, and the binary itself under <TimeDateStamp><SizeOfImage>
with a timestamp that is not 0; no shipped binary carries DWARF sections; the
folder records the toolchain's versions.

Usage: check_symbols.py --dist DIR --symbols DIR
Exits 0 when all holds, 1 with the problems listed otherwise.
"""
import argparse
import filecmp
import pathlib
import re
import subprocess
import sys

READOBJ = "llvm-readobj-19"
PDBUTIL = "llvm-pdbutil-19"


def run(*command) -> str:
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def field(text: str, name: str) -> str:
    match = re.search(rf"^\s*{name}: (.+)$", text, re.MULTILINE)
    return match.group(1).strip() if match else ""


def guid_hex(text: str) -> str:
    """'{6B1C...-...}' as 32 hex digits, upper case."""
    return re.sub(r"[{}-]", "", text).upper()


def check_binary(binary: pathlib.Path, symbols: pathlib.Path) -> list:
    problems = []
    headers = run(READOBJ, "--file-headers", "--coff-debug-directory", "--sections", str(binary))
    dwarf = sorted(set(re.findall(r"Name: (\.debug_\w+)", headers)))
    if dwarf:
        problems.append(f"DWARF sections {dwarf}")
    timestamp = int(re.search(r"TimeDateStamp: .*\((0x[0-9A-Fa-f]+)\)", headers).group(1), 16)
    size_of_image = int(field(headers, "SizeOfImage"), 0)
    if timestamp == 0:
        problems.append("TimeDateStamp is 0")
    stored_image = symbols / binary.name / f"{timestamp:08X}{size_of_image:X}" / binary.name
    if not stored_image.is_file() or not filecmp.cmp(stored_image, binary, shallow=False):
        problems.append(f"{stored_image.relative_to(symbols)} is not the shipped binary")
    guid, age, pdb_name = field(headers, "PDBGUID"), field(headers, "PDBAge"), field(headers, "PDBFileName")
    if not guid:
        return problems + ["no CodeView record in the debug directory"]
    if "/" in pdb_name or "\\" in pdb_name:
        problems.append(f"the debug directory names the PDB by a path: {pdb_name}")
    key = f"{guid_hex(guid)}{int(age, 0):X}"
    if not re.fullmatch(r"[0-9A-F]{32}[0-9A-F]+", key):
        problems.append(f"store key {key!r} is not <32 hex digits><age in hex>")
    pdb = symbols / pdb_name / key / pdb_name
    if not pdb.is_file():
        return problems + [f"no PDB at {pdb.relative_to(symbols)}"]
    summary = run(PDBUTIL, "dump", "--summary", str(pdb))
    if guid_hex(field(summary, "GUID")) != guid_hex(guid) or int(field(summary, "Age")) != int(age, 0):
        problems.append(f"{pdb.name} holds GUID {field(summary, 'GUID')} age {field(summary, 'Age')}, "
                        f"the binary names {guid} age {age}")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True)
    parser.add_argument("--symbols", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    binaries = sorted([*arguments.dist.glob("*.exe"), *arguments.dist.glob("*.dll")])
    problems = [] if binaries else [f"no binaries in {arguments.dist}"]
    for binary in binaries:
        problems += [f"{binary.name}: {problem}" for problem in check_binary(binary, arguments.symbols)]
    toolchain = arguments.symbols / "toolchain.txt"
    recorded = toolchain.read_text(encoding="utf-8") if toolchain.is_file() else ""
    problems += [f"toolchain.txt does not record {package}'s version"
                 for package in ("clang-19", "lld-19", "g++-mingw-w64-x86-64-posix")
                 if not re.search(rf"^{re.escape(package)} \S+$", recorded, re.MULTILINE)]
    for problem in problems:
        print(f"FAIL  {problem}")
    print(f"{'FAIL' if problems else 'PASS'}  {len(binaries)} shipped binaries against {arguments.symbols}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
