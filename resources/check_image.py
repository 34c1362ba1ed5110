#!/usr/bin/env python3
"""Checks a built Tavolinix.exe: what Windows and the installer rely on,
whichever toolchain linked it.

- exactly one manifest, with resource id 1 (a Visual Studio link that also
  embeds its own would make a second one);
- the application icon group, under the id resource_ids.h gives it;
- the version block, with the build's file version;
- a GUI image for subsystem 6.0 or later (below 6.0 Windows gives the window
  legacy frame metrics), marked terminal-server aware (else Remote Desktop
  applies compatibility shims);
- firebase_core's two exports, which Firebase plugin libraries import from
  the executable;
- the image flags below.

With --images, checks the image flags of every .exe and .dll in the given
files and folders: DYNAMIC_BASE (address space layout randomization),
HIGH_ENTROPY_VA (the same over the whole 64-bit space) and NX_COMPAT (no
code run from data pages). An image of ours (Tavolinix.exe, setup_guard.dll,
a stand-in) without one is refused. A vendor's image (the engine, the
plugins, the VC++ runtime) without one is reported, and refused unless the
allowlist names it with that flag: a person has reviewed it.

Usage: check_image.py TAVOLINIX_EXE FILE_VERSION
       check_image.py --images PATH... [--allowlist FILE]
Exits 1 naming every fault.
"""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "installer"))

from pe_image import (IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE,  # noqa: E402
                      IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, IMAGE_DLLCHARACTERISTICS_NX_COMPAT,
                      IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, PeImage)
from pe_resources import (RT_GROUP_ICON, RT_MANIFEST, RT_VERSION,  # noqa: E402
                          NotPortableExecutable, fixed_file_version, resources, version_strings)

IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
C_EXPORT = "FirebaseCorePluginCApiRegisterWithRegistrar"
# A C++ function: each toolchain decorates it differently, with the plain
# name inside.
CPP_EXPORT = "RegisterFlutterFirebasePlugin"


# The binaries this project builds besides the stand-ins, which carry a mark.
OUR_IMAGES = {"tavolinix.exe", "setup_guard.dll"}
STANDIN_MARK = "TavolinixStandIn"
DEFAULT_ALLOWLIST = HERE / "vendor_images.txt"


def missing_flags(image: PeImage) -> list:
    """Returns the names of the hardening flags the image lacks."""
    wanted = [("DYNAMIC_BASE", IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE),
              ("NX_COMPAT", IMAGE_DLLCHARACTERISTICS_NX_COMPAT)]
    if image.is_64bit:
        wanted.append(("HIGH_ENTROPY_VA", IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA))
    return [name for name, flag in wanted if not image.dll_characteristics & flag]


def is_ours(name: str, data: bytes) -> bool:
    if name.lower() in OUR_IMAGES:
        return True
    try:
        return STANDIN_MARK in version_strings(data)
    except NotPortableExecutable:
        return False


def read_allowlist(path: pathlib.Path) -> dict:
    """Returns {file name (lower case): set of flags reviewed as missing}."""
    allowed = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            name, flags = line.split()[:2]
            allowed[name.lower()] = set(flags.split(","))
    return allowed


def image_flag_faults(paths: list, allowlist: dict) -> tuple:
    """Returns (faults, reports) over every image under `paths`: faults
    refuse the build, reports only inform."""
    faults, reports = [], []
    files = [f for p in paths for f in (sorted(p.rglob("*")) if p.is_dir() else [p])]
    for path in files:
        if path.suffix.lower() not in (".exe", ".dll") or not path.is_file():
            continue
        data = path.read_bytes()
        try:
            missing = missing_flags(PeImage(data))
        except NotPortableExecutable:
            continue
        if not missing:
            continue
        if is_ours(path.name, data):
            faults += [f"{path}: lacks {flag}" for flag in missing]
            continue
        unreviewed = [flag for flag in missing if flag not in allowlist.get(path.name.lower(), set())]
        reports += [f"{path}: vendor image lacks {flag}" for flag in missing]
        faults += [f"{path}: vendor image lacks {flag} and is not in the allowlist" for flag in unreviewed]
    return faults, reports


def app_icon_id() -> int:
    text = (HERE / "resource_ids.h").read_text(encoding="ascii")
    return int(re.search(r"#define TAVOLINIX_APP_ICON_ID (\d+)", text).group(1))


def faults_of(data: bytes, file_version: str) -> list:
    """Returns what is wrong with the image, one text per fault."""
    image = PeImage(data)
    found = resources(data)
    faults = []
    manifests = [name for (kind, name, _) in found if kind == RT_MANIFEST]
    if manifests != [CREATEPROCESS_MANIFEST_RESOURCE_ID]:
        faults.append(f"manifests with ids {manifests}, not exactly one with id 1")
    icon_groups = [name for (kind, name, _) in found if kind == RT_GROUP_ICON]
    if app_icon_id() not in icon_groups:
        faults.append(f"no icon group {app_icon_id()} (icon groups: {icon_groups})")
    if not any(kind == RT_VERSION for (kind, _, _) in found):
        faults.append("no version block")
    else:
        expected = tuple(int(number) for number in file_version.split("."))
        if fixed_file_version(data) != expected:
            faults.append(f"file version {fixed_file_version(data)}, not {expected}")
    if image.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI:
        faults.append(f"subsystem {image.subsystem}, not the GUI's {IMAGE_SUBSYSTEM_WINDOWS_GUI}")
    if image.subsystem_version < (6, 0):
        faults.append("subsystem version {}.{}, below 6.0".format(*image.subsystem_version))
    if not image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE:
        faults.append("not marked terminal-server aware")
    exports = image.exported_names()
    if C_EXPORT not in exports:
        faults.append(f"no export {C_EXPORT}")
    if not any(CPP_EXPORT in name for name in exports):
        faults.append(f"no export of {CPP_EXPORT}")
    faults += [f"lacks {flag}" for flag in missing_flags(image)]
    return faults


def check_images(arguments: list) -> int:
    allowlist_path = DEFAULT_ALLOWLIST
    if "--allowlist" in arguments:
        at = arguments.index("--allowlist")
        allowlist_path = pathlib.Path(arguments[at + 1])
        arguments = arguments[:at] + arguments[at + 2:]
    faults, reports = image_flag_faults([pathlib.Path(a) for a in arguments],
                                        read_allowlist(allowlist_path))
    for report in reports:
        print(f"check_image: {report}")
    for fault in faults:
        print(f"check_image: {fault}", file=sys.stderr)
    return 1 if faults else 0


def main() -> int:
    if len(sys.argv) > 2 and sys.argv[1] == "--images":
        return check_images(sys.argv[2:])
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("Usage: ")[1].split("\n")[0])
    path = pathlib.Path(sys.argv[1])
    faults = faults_of(path.read_bytes(), sys.argv[2])
    for fault in faults:
        print(f"check_image: {path}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
