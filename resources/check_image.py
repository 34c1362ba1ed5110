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
  the executable.

Usage: check_image.py TAVOLINIX_EXE FILE_VERSION
Exits 1 naming every fault.
"""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "installer"))

from pe_image import IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, PeImage  # noqa: E402
from pe_resources import (RT_GROUP_ICON, RT_MANIFEST, RT_VERSION, fixed_file_version,  # noqa: E402
                          resources)

IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
C_EXPORT = "FirebaseCorePluginCApiRegisterWithRegistrar"
# A C++ function: each toolchain decorates it differently, with the plain
# name inside.
CPP_EXPORT = "RegisterFlutterFirebasePlugin"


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
    return faults


def main() -> int:
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("Usage: ")[1].split("\n")[0])
    path = pathlib.Path(sys.argv[1])
    faults = faults_of(path.read_bytes(), sys.argv[2])
    for fault in faults:
        print(f"check_image: {path}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
