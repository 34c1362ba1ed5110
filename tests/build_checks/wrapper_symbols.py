#!/usr/bin/env python3
"""Checks that no object of the host defines a symbol in namespace flutter.

A vendor's plugin compiled into the executable brings its own copy of the
engine's client wrapper in that namespace (host/engine/
client_wrapper_namespace.h): a symbol of ours there would collide with it,
or silently stand in for it. The firebase_core stand-in, built with its
own copy of the wrapper as the vendor's plugin is, plays the vendor's: its
objects must define such symbols, or the executable's link proves nothing.

Usage: wrapper_symbols.py NM COMPILE_COMMANDS SOURCE_ROOT VENDOR_LIKE_BUILD_DIR
(the firebase_core stand-in's build folder: its wrapper copy compiles the
same sources as ours, so objects are told apart by where they are built)
"""
import pathlib
import subprocess
import sys

from compile_database import compilations_of_ours, report


def flutter_symbols(nm: str, object_file: pathlib.Path) -> list:
    """Returns the demangled names of the symbols the object defines in
    namespace flutter, or with it in their signature."""
    listed = subprocess.run([nm, "--defined-only", "--demangle", str(object_file)],
                            capture_output=True, text=True, check=True).stdout
    return [line for line in listed.splitlines() if "flutter::" in line]


def main() -> int:
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("Usage: ")[1].strip())
    nm = sys.argv[1]
    compile_commands, root, vendor_like = (pathlib.Path(argument).resolve()
                                           for argument in sys.argv[2:])
    compilations = compilations_of_ours(compile_commands, root)
    objects = [compilation.object_file for compilation in compilations]
    ours = [path for path in objects if vendor_like not in path.parents]
    vendor_like_objects = [path for path in objects if vendor_like in path.parents]
    if not ours or not vendor_like_objects:
        sys.exit(f"wrapper_symbols: no objects of ours or of {vendor_like} in {compile_commands}")
    faults = []
    for object_file in ours:
        faults += [f"{object_file}: {line}" for line in flutter_symbols(nm, object_file)]
    if not any(flutter_symbols(nm, path) for path in vendor_like_objects):
        faults.append(f"{vendor_like}: the vendor-like firebase_core defines no flutter:: symbol")
    return report(f"wrapper_symbols: {len(ours)} objects of ours", faults)


if __name__ == "__main__":
    sys.exit(main())
