#!/usr/bin/env python3
"""Packages fixture dist/ folders whose libraries import a VC++ runtime DLL:
installer/package.py must refuse each one that lacks the DLL beside the
executable, holds a debug runtime, or a runtime older than the toolset that
linked an importer, naming the files; and package one that carries the
runtime.

Usage: vc_runtime_refusal.py WORK_DIR TAVOLINIX_EXE FIXTURE_DIR -- PACKAGE_ARGUMENTS...
FIXTURE_DIR holds release_importer.dll (imports vcruntime140.dll),
debug_importer.dll (imports vcruntime140d.dll) and the two fake runtimes
(file version 14.30).
"""
import pathlib
import shutil
import struct
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGE = ROOT / "installer" / "package.py"
sys.path.insert(0, str(ROOT / "installer"))
from pe_image import PeImage  # noqa: E402

# (case, fixture files copied into dist/ as {name in dist: fixture file, or
#  (fixture file, linker version written into the copy)}, the text the
#  refusal must carry, or None when packaging must succeed)
CASES = [
    ("runtime missing", {"release_importer.dll": "release_importer.dll"},
     "release_importer.dll imports vcruntime140.dll, which is not beside it"),
    ("runtime beside, under another case of letters",
     {"release_importer.dll": "release_importer.dll", "VCRUNTIME140.DLL": "vcruntime140.dll"},
     None),
    ("runtime in a subfolder only: the loader looks in the executable's folder",
     {"release_importer.dll": "release_importer.dll", "data/vcruntime140.dll": "vcruntime140.dll"},
     "release_importer.dll imports vcruntime140.dll, which is not beside it"),
    ("debug runtime, even beside",
     {"debug_importer.dll": "debug_importer.dll", "vcruntime140d.dll": "vcruntime140d.dll"},
     "debug_importer.dll imports vcruntime140d.dll, a debug runtime"),
    ("runtime as new as the toolset that linked the importer",
     {"release_importer.dll": ("release_importer.dll", (14, 30)), "vcruntime140.dll": "vcruntime140.dll"},
     None),
    ("runtime older than the toolset that linked the importer",
     {"release_importer.dll": ("release_importer.dll", (14, 40)), "vcruntime140.dll": "vcruntime140.dll"},
     "vcruntime140.dll 14.30.30704.0 is older than toolset 14.40, which linked release_importer.dll"),
]


def copy_fixture(source: pathlib.Path, target: pathlib.Path, linker_version=None) -> None:
    data = bytearray(source.read_bytes())
    if linker_version:
        struct.pack_into("<BB", data, PeImage(bytes(data)).linker_version_offset, *linker_version)
    target.write_bytes(bytes(data))


def main() -> int:
    separator = sys.argv.index("--")
    work, exe, fixtures = (pathlib.Path(argument) for argument in sys.argv[1:separator])
    package_arguments = sys.argv[separator + 1:]
    failures = 0
    for name, files, refusal in CASES:
        shutil.rmtree(work, ignore_errors=True)
        dist = work / "dist"
        dist.mkdir(parents=True)
        shutil.copy(exe, dist / "Tavolinix.exe")
        for target, fixture in files.items():
            (dist / target).parent.mkdir(parents=True, exist_ok=True)
            name, linker_version = fixture if isinstance(fixture, tuple) else (fixture, None)
            copy_fixture(fixtures / name, dist / target, linker_version)
        run = subprocess.run([sys.executable, str(PACKAGE), "--dist", str(dist),
                              "--out-dir", str(work / "out"), "--work-dir", str(work / "package"),
                              *package_arguments], capture_output=True, text=True)
        if refusal is None:
            passed = run.returncode == 0 and any((work / "out").glob("*-setup.exe"))
        else:
            passed = run.returncode != 0 and refusal in run.stderr \
                and not (work / "out").exists()
        print(f"{'ok  ' if passed else 'FAIL'} {name}")
        if not passed:
            failures += 1
            print(f"     exit {run.returncode}\n     stdout: {run.stdout}\n     stderr: {run.stderr}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
