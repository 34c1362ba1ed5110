#!/usr/bin/env python3
"""Compiles every source of the Visual Studio build again with clang in
MSVC-like strictness, and checks that MSVC reads them in the right encoding.

What a Visual Studio build (/W4 /WX /permissive-) refuses and this catches:
- functions MSVC deprecates (C4996: fopen, freopen, _wfopen, getenv, ...),
  through the MinGW headers' emulation of those warnings
  (__MINGW_MSVC_COMPAT_WARNINGS);
- GNU extensions (-pedantic-errors);
- a name that hides a parameter, a local or a member, lambda captures
  included (C4456-C4459; -Wshadow-all).
And: a source with characters beyond ASCII needs /utf-8 in the MSVC flags
(else C4819 on a machine with an East Asian code page); a .rc file must be
ASCII, since the resource compiler takes no such flag.

The sources and their definitions and include folders come from the
MinGW build's compile_commands.json: what it compiles for Windows, minus
the tests, is what the Visual Studio build compiles.

Usage: msvc_strictness.py COMPILE_COMMANDS SOURCE_ROOT [CLANG]
"""
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys

from compile_database import BUILT_FOLDERS, Compilation, compilations_of_ours, report

STRICTNESS = [
    "-fsyntax-only", "--target=x86_64-w64-mingw32",
    "-D__MINGW_MSVC_COMPAT_WARNINGS", "-Wdeprecated-declarations",
    "-pedantic-errors", "-Werror=shadow-all",
]
# The MinGW headers also mark functions that MSVC does not deprecate.
MINGW_ONLY_DEPRECATIONS = {"memcpy", "memmove"}
DEPRECATED = re.compile(r"^(\S+): warning: '([^']+)' is deprecated", re.MULTILINE)


def compile_strictly(clang: str, compilation: Compilation) -> list:
    """Returns the faults clang finds in one source."""
    source = compilation.source
    language = "-xc++" if source.suffix == ".cpp" else "-xc"
    run = subprocess.run([clang, language, *STRICTNESS, *compilation.arguments, str(source)],
                         cwd=compilation.directory, capture_output=True, text=True)
    faults = []
    for where, name in DEPRECATED.findall(run.stderr):
        if name not in MINGW_ONLY_DEPRECATIONS:
            faults.append(f"{where}: '{name}' is deprecated by MSVC (C4996 under /WX)")
    if run.returncode != 0:
        faults += [line for line in run.stderr.splitlines() if ": error: " in line]
        if not any(": error: " in line for line in run.stderr.splitlines()):
            faults.append(f"{source}: clang failed: {run.stderr.strip()}")
    return faults


def encoding_faults(root: pathlib.Path) -> list:
    """Returns the sources MSVC would read in the wrong code page."""
    faults = []
    warnings = (root / "cmake" / "Warnings.cmake").read_text()
    msvc_flags = re.search(r"if\(MSVC\)(.*?)else\(\)", warnings, re.DOTALL).group(1)
    utf8 = "/utf-8" in msvc_flags
    for folder in BUILT_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".c", ".cpp", ".h", ".rc") or not path.is_file():
                continue
            if path.read_bytes().isascii():
                continue
            relative = path.relative_to(root)
            if path.suffix == ".rc":
                faults.append(f"{relative}: not ASCII, and the resource compiler reads it "
                              "in the build machine's code page")
            elif not utf8:
                faults.append(f"{relative}: not ASCII, and the MSVC flags in "
                              "cmake/Warnings.cmake lack /utf-8 (C4819)")
    return faults


def main() -> int:
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.split("Usage: ")[1].strip())
    compile_commands = pathlib.Path(sys.argv[1]).resolve()
    root = pathlib.Path(sys.argv[2]).resolve()
    clang = sys.argv[3] if len(sys.argv) == 4 else "clang++-19"
    sources = compilations_of_ours(compile_commands, root)
    if not sources:
        sys.exit(f"msvc_strictness: no source of ours in {compile_commands}")
    faults = encoding_faults(root)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for found in pool.map(lambda compilation: compile_strictly(clang, compilation), sources):
            faults += found
    return report(f"msvc_strictness: {len(sources)} sources", faults)


if __name__ == "__main__":
    sys.exit(main())
