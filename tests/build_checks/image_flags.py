#!/usr/bin/env python3
"""resources/check_image.py --images on fixtures: copies of the shipped
Tavolinix.exe with one image flag cleared each, and a vendor-like library
(not ours, no stand-in mark) without NX_COMPAT, with and without an
allowlist entry. Each refusal must name the flag.

Usage: image_flags.py WORK_DIR TAVOLINIX_EXE VENDOR_DLL
"""
import pathlib
import shutil
import struct
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "resources" / "check_image.py"
sys.path.insert(0, str(ROOT / "installer"))
from pe_image import (IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE,  # noqa: E402
                      IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, IMAGE_DLLCHARACTERISTICS_NX_COMPAT,
                      PeImage)

FLAGS = {"DYNAMIC_BASE": IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE,
         "HIGH_ENTROPY_VA": IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA,
         "NX_COMPAT": IMAGE_DLLCHARACTERISTICS_NX_COMPAT}


def without(source: pathlib.Path, target: pathlib.Path, flag: str) -> pathlib.Path:
    data = bytearray(source.read_bytes())
    image = PeImage(bytes(data))
    struct.pack_into("<H", data, image.dll_characteristics_offset,
                     image.dll_characteristics & ~FLAGS[flag])
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(bytes(data))
    return target


def main() -> int:
    work, exe, vendor = (pathlib.Path(argument) for argument in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    empty_allowlist = work / "empty.txt"
    reviewed = work / "reviewed.txt"
    work.mkdir(parents=True)
    empty_allowlist.write_text("# none\n")
    reviewed.write_text("plugin_of_a_vendor.dll NX_COMPAT  # fixture: reviewed\n")
    # (case, paths to check, allowlist, text that must be printed, exit code)
    cases = [("the shipped executable as built", [exe], empty_allowlist, "", 0)]
    for flag in FLAGS:
        cases.append((f"ours without {flag}", [without(exe, work / flag / "Tavolinix.exe", flag)],
                      empty_allowlist, f"Tavolinix.exe: lacks {flag}", 1))
    vendor_copy = without(vendor, work / "vendor" / "plugin_of_a_vendor.dll", "NX_COMPAT")
    cases += [
        ("a vendor image without NX_COMPAT, not reviewed", [vendor_copy.parent], empty_allowlist,
         "plugin_of_a_vendor.dll: vendor image lacks NX_COMPAT and is not in the allowlist", 1),
        ("the same vendor image, reviewed: reported only", [vendor_copy.parent], reviewed,
         "plugin_of_a_vendor.dll: vendor image lacks NX_COMPAT", 0),
    ]
    failures = 0
    for name, paths, allowlist, text, code in cases:
        run = subprocess.run([sys.executable, str(CHECK), "--images", *map(str, paths),
                              "--allowlist", str(allowlist)], capture_output=True, text=True)
        output = run.stdout + run.stderr
        passed = run.returncode == code and text in output
        print(f"{'ok  ' if passed else 'FAIL'} {name}")
        if not passed:
            failures += 1
            print(f"     exit {run.returncode}, expected {code}; output:\n{output}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
