#!/usr/bin/env python3
"""Compiles every source of ours that has a branch for the Universal CRT
(`_UCRT` or `_MSC_VER`: the runtime of the Visual Studio release) once more
with `_UCRT` defined, which switches MinGW-w64's headers to the UCRT's
declarations, and the warnings of our build as errors. Our own builds link
msvcrt.dll, so without this check the branch that ships would never be
compiled here.

Usage: ucrt_branch.py COMPILE_COMMANDS SOURCE_ROOT CLANG
"""
import pathlib
import re
import subprocess
import sys

from compile_database import compilations_of_ours, report

UCRT_BRANCH = re.compile(r"defined\(_UCRT\)")
WARNINGS = ["-Wall", "-Wextra", "-Wshadow", "-Werror", "-pedantic-errors"]


def has_ucrt_branch(source: pathlib.Path, root: pathlib.Path) -> bool:
    """The source, or a header of ours it includes directly."""
    text = source.read_text(encoding="utf-8")
    headers = [root / name for name in re.findall(r'#include "([^"]+\.h)"', text)]
    return any(UCRT_BRANCH.search(path.read_text(encoding="utf-8"))
               for path in [source, *headers] if path.is_file())


def main() -> int:
    compile_commands, root, clang = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve(), sys.argv[3]
    faults, checked = [], 0
    for compilation in compilations_of_ours(compile_commands, root):
        if not has_ucrt_branch(compilation.source, root):
            continue
        checked += 1
        run = subprocess.run([clang, "--target=x86_64-w64-mingw32", "-fsyntax-only", "-D_UCRT",
                              *WARNINGS, *compilation.arguments, str(compilation.source)],
                             cwd=compilation.directory, capture_output=True, text=True)
        if run.returncode != 0:
            faults.append(f"{compilation.source.relative_to(root)}: does not compile for the UCRT:\n"
                          f"{run.stderr}")
    if checked == 0:
        faults.append("no source with a UCRT branch found: the check looks at nothing")
    return report(f"{checked} sources compiled for the Universal CRT", faults)


if __name__ == "__main__":
    sys.exit(main())
