#!/usr/bin/env python3
"""Builds the shipped binaries a second time, from a copy of the source tree
in another folder into another build folder, and compares them and their
symbol folder with a first build byte for byte: a repeatable build has no
build path or clock time in Tavolinix.exe, the DLLs or the PDBs.

Usage: check_repeatable_build.py --build FIRST_BUILD_DIR --work DIR
The copy holds the files git tracks or would track (the working tree, so that
uncommitted changes are in both builds). Prints how long the second build
took; exits 0 when both builds are identical, 1 otherwise.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]


def copy_source(destination: pathlib.Path) -> None:
    listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    for name in filter(None, listed.decode("utf-8").split("\0")):
        source = ROOT / name
        if source.is_file():  # a file deleted in the working tree is still listed
            target = destination / name
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target)


def shipped_files(build: pathlib.Path) -> dict:
    """The files that must repeat: dist/'s binaries and the symbol folder."""
    files = [*(build / "dist").glob("*.exe"), *(build / "dist").glob("*.dll"),
             *(path for path in (build / "symbols").rglob("*") if path.is_file())]
    return {path.relative_to(build).as_posix(): path for path in files}


def first_difference(first: bytes, second: bytes) -> str:
    for offset, (a, b) in enumerate(zip(first, second)):
        if a != b:
            return f"first difference at offset {offset:#x}"
    return f"sizes {len(first)} and {len(second)}"


def compare(first_build: pathlib.Path, second_build: pathlib.Path) -> list:
    first, second = shipped_files(first_build), shipped_files(second_build)
    problems = [f"{name}: only in the first build" for name in sorted(first.keys() - second.keys())]
    problems += [f"{name}: only in the second build" for name in sorted(second.keys() - first.keys())]
    for name in sorted(first.keys() & second.keys()):
        a, b = first[name].read_bytes(), second[name].read_bytes()
        if a != b:
            problems.append(f"{name}: differs, {first_difference(a, b)}")
    if not any(name.endswith(".pdb") for name in first):
        problems.append("the first build has no PDBs")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=pathlib.Path, required=True, help="the first build folder")
    parser.add_argument("--work", type=pathlib.Path, required=True,
                        help="a folder for the copy of the source and the second build")
    arguments = parser.parse_args()
    work = arguments.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    source, build = work / "source", work / "build"
    copy_source(source)
    environment = dict(os.environ, TAVOLINIX_BUILD_DIR=str(build), TAVOLINIX_SKIP_NATIVE="1",
                       TAVOLINIX_BUILD_TARGETS="dist",
                       TAVOLINIX_CMAKE_ARGS="-DTAVOLINIX_BUILD_TESTS=OFF")
    started = time.monotonic()
    built = subprocess.run([str(source / "scripts" / "build")], env=environment,
                           stdout=subprocess.DEVNULL)
    print(f"second build (shipped binaries and PDBs) in {build}: "
          f"{time.monotonic() - started:.0f} s", flush=True)
    if built.returncode != 0:
        print("FAIL  the second build failed")
        return 1
    problems = compare(arguments.build.resolve(), build)
    for problem in problems:
        print(f"FAIL  {problem}")
    count = len(shipped_files(build))
    print(f"{'FAIL' if problems else 'PASS'}  {count} files compared")
    if not problems:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
