#!/usr/bin/env python3
"""Makes the Windows installer of a dist/ folder with NSIS (makensis).

A dist/ holding any stand-in (a binary whose version block carries the
"TavolinixStandIn" mark, or the generated demo bundle) makes a demo
installer only: Tavolinix-<version>-demo-setup.exe, named "Tavolinix (demo)".
With the vendors' libraries and the application's bundle in dist/ the same
command makes Tavolinix-<version>-setup.exe.

Signing: with TAVOLINIX_SIGN_CERT and TAVOLINIX_SIGN_KEY (PEM files) set,
Tavolinix.exe, the installer and its uninstaller are Authenticode-signed with
osslsigncode (installer/sign), with an RFC 3161 timestamp from the server that
TAVOLINIX_SIGN_TIMESTAMP_URL names. A release is signed only with a timestamp:
without one its signatures would turn invalid when the certificate expires.

Usage: package.py --dist DIR --out-dir DIR --work-dir DIR --version V
                  --file-version N.N.N.N --icon ICO --setup-guard DLL
                  [--define NAME=VALUE]... [--kind] [--msi --actions-dll DLL]
--setup-guard is the built setup_guard.dll, which the installer carries for
its checks (it is not installed).
--define passes a define on to makensis (or wixl); the TAVOLINIX_TEST_* ones
make test-only installers and are refused for a release.
--kind prints "demo" or "release" and builds nothing.
--msi makes the Windows Installer package Tavolinix-<version>[-demo]-x64.msi
with wixl instead (installer/msi/), with the custom actions DLL given.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys

from msi.msi_package import build_msi, product_version
from pe_image import PeImage
from pe_resources import NotPortableExecutable, fixed_file_version, version_strings

HERE = pathlib.Path(__file__).resolve().parent
STANDIN_MARK = "TavolinixStandIn"
# make_demo_bundle.py writes this placeholder in place of the application library.
DEMO_BUNDLE_MARK = b"Tavolinix demo"
SIGN_VARIABLES = ("TAVOLINIX_SIGN_CERT", "TAVOLINIX_SIGN_KEY")
TIMESTAMP_VARIABLE = "TAVOLINIX_SIGN_TIMESTAMP_URL"
TEST_DEFINE_PREFIX = "TAVOLINIX_TEST_"


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True)
    parser.add_argument("--out-dir", type=pathlib.Path, required=True)
    parser.add_argument("--work-dir", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True, help='e.g. "0.4.26+109"')
    parser.add_argument("--file-version", required=True, help='e.g. "0.4.26.109"')
    parser.add_argument("--icon", type=pathlib.Path, required=True)
    parser.add_argument("--setup-guard", type=pathlib.Path)
    parser.add_argument("--define", action="append", default=[], metavar="NAME=VALUE",
                        help="a define for makensis (TAVOLINIX_TEST_* only for a demo)")
    parser.add_argument("--kind", action="store_true",
                        help='print "demo" or "release" and build nothing')
    parser.add_argument("--msi", action="store_true",
                        help="make the Windows Installer package (wixl) instead of NSIS's")
    parser.add_argument("--actions-dll", type=pathlib.Path,
                        help="the package's custom actions (tavolinix_msi_actions.dll), for --msi")
    return parser.parse_args()


def is_marked_standin(path: pathlib.Path) -> bool:
    try:
        return STANDIN_MARK in version_strings(path.read_bytes())
    except NotPortableExecutable:
        return False


def stand_ins(dist: pathlib.Path) -> list:
    """Returns the files of dist/ (relative) that are stand-ins."""
    found = []
    for path in sorted(dist.rglob("*")):
        if path.suffix.lower() in (".exe", ".dll") and is_marked_standin(path):
            found.append(path.relative_to(dist))
    app_library = dist / "data" / "app.so"
    if app_library.is_file() and app_library.read_bytes().startswith(DEMO_BUNDLE_MARK):
        found.append(app_library.relative_to(dist))
    return found


# The VC++ runtime DLLs a Visual Studio build imports (vcruntime140.dll,
# vcruntime140_1.dll, msvcp140.dll, concrt140.dll, ...; a final "d" for the
# debug builds). msvcrt.dll, which MinGW builds import, is part of Windows.
VC_RUNTIME_DLL = re.compile(r"(vcruntime|msvcp|concrt|vccorlib|vcomp)\d+(_\w+?)?(d?)\.dll", re.IGNORECASE)


def refuse_missing_vc_runtime(dist: pathlib.Path):
    """Exits, naming each file, when a binary of dist/ imports a VC++ runtime
    DLL that is not in dist/ itself, or a debug runtime at all: a till
    without the VC++ redistributable would stop the process in the loader,
    before anything can be logged. The loader looks for a DLL in the
    executable's folder, so that is where the runtime must be."""
    beside = {path.name.lower() for path in dist.iterdir() if path.is_file()}
    faults = []
    for path in sorted(dist.rglob("*")):
        if path.suffix.lower() not in (".exe", ".dll") or not path.is_file():
            continue
        try:
            imported = PeImage(path.read_bytes()).imported_libraries()
        except NotPortableExecutable:
            continue
        for library in imported:
            runtime = VC_RUNTIME_DLL.fullmatch(library)
            if runtime and runtime.group(3):
                faults.append(f"{path.relative_to(dist)} imports {library}, a debug runtime, "
                              "which may not be shipped: package a Release build")
            elif runtime and library.lower() not in beside:
                faults.append(f"{path.relative_to(dist)} imports {library}, which is not beside it")
    if faults:
        sys.exit("package: dist/ lacks the VC++ runtime its binaries need (the Visual Studio "
                 "build's dist target copies it beside Tavolinix.exe):\n  " + "\n  ".join(faults))


# The app-local runtime libraries whose version must keep up with the
# toolsets that built the binaries importing them.
VERSIONED_RUNTIMES = ("vcruntime140.dll", "msvcp140.dll")


def refuse_outdated_vc_runtime(dist: pathlib.Path):
    """Exits, naming both, when the app-local vcruntime140.dll or
    msvcp140.dll is older than the newest linker among the binaries that
    import it. Microsoft supports a binary only with a runtime at least as
    new as its toolset, and Windows Update never services app-local copies:
    they must come from the newest toolset that built anything in dist/."""
    runtimes = {path.name.lower(): path for path in dist.iterdir()
                if path.is_file() and path.name.lower() in VERSIONED_RUNTIMES}
    newest = {}  # runtime name -> (linker version, binary)
    for path in sorted(dist.rglob("*")):
        if path.suffix.lower() not in (".exe", ".dll") or not path.is_file():
            continue
        try:
            image = PeImage(path.read_bytes())
        except NotPortableExecutable:
            continue
        for library in image.imported_libraries():
            name = library.lower()
            if name in runtimes and image.linker_version > newest.get(name, ((0, 0), None))[0]:
                newest[name] = (image.linker_version, path.relative_to(dist))
    faults = []
    for name, (linker, binary) in sorted(newest.items()):
        version = fixed_file_version(runtimes[name].read_bytes())
        if version is None:
            faults.append(f"{runtimes[name].name} has no version block; {binary} was linked by "
                          f"toolset {linker[0]}.{linker[1]}")
        elif version[:2] < linker:
            faults.append(f"{runtimes[name].name} {'.'.join(map(str, version))} is older than "
                          f"toolset {linker[0]}.{linker[1]}, which linked {binary}")
    if faults:
        sys.exit("package: the VC++ runtime in dist/ is older than a binary that needs it "
                 "(copy the runtime of the newest Visual Studio that built any of them):\n  "
                 + "\n  ".join(faults))


def nsis_text(text: str) -> str:
    """Quotes nothing, but keeps NSIS from reading $ and " in a file name."""
    return text.replace("$", "$$").replace('"', '$\\"')


def write_payload_include(stage: pathlib.Path, include: pathlib.Path) -> int:
    """Writes the payload's folder and file lists as NSIS macros; returns the
    payload's size in KiB."""
    files = sorted(p for p in stage.rglob("*") if p.is_file())
    folders = sorted({p.relative_to(stage) for f in files for p in f.parents
                      if p != stage and stage in p.parents})
    lines = ["; Generated by installer/package.py from dist/; do not edit.",
             "!macro FOR_EACH_SHIPPED_DIR MACRO"]
    lines += [f'  !insertmacro ${{MACRO}} "{nsis_text(str(folder).replace("/", chr(92)))}"'
              for folder in sorted(folders, key=lambda f: len(f.parts))]
    lines += ["!macroend", "!macro FOR_EACH_SHIPPED_FILE MACRO"]
    for path in files:
        relative = str(path.relative_to(stage)).replace("/", "\\")
        lines.append(f'  !insertmacro ${{MACRO}} "{nsis_text(relative)}" "{nsis_text(str(path))}"')
    lines.append("!macroend")
    include.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return (sum(p.stat().st_size for p in files) + 1023) // 1024


def signing_command():
    """Returns the signing command, or None when no certificate is given."""
    given = [name for name in SIGN_VARIABLES if os.environ.get(name)]
    if not given:
        return None
    if len(given) != len(SIGN_VARIABLES):
        sys.exit(f"package: set both {' and '.join(SIGN_VARIABLES)} to sign, or neither")
    return str(HERE / "sign")


def extra_defines(given: list, demo: bool) -> dict:
    """Returns the --define arguments as a dict; exits on a malformed one, and
    on a test-only define for a release."""
    defines = {}
    for item in given:
        name, equals, value = item.partition("=")
        if not equals or not name.isidentifier():
            sys.exit(f"package: --define wants NAME=VALUE, got {item!r}")
        if name.startswith(TEST_DEFINE_PREFIX) and not demo:
            sys.exit(f"package: {name} makes a test-only installer: refused for a release")
        defines[name] = value
    return defines


def refuse_release_signing_without_timestamp(sign, demo: bool) -> None:
    """A release signature without a timestamp dies with the certificate."""
    if sign and not demo and not os.environ.get(TIMESTAMP_VARIABLE):
        sys.exit(f"package: a release is signed only with an RFC 3161 timestamp: set "
                 f"{TIMESTAMP_VARIABLE} to the certificate authority's timestamp server")


def main() -> int:
    arguments = parse_arguments()
    dist = arguments.dist.resolve()
    if not (dist / "Tavolinix.exe").is_file():
        sys.exit(f"package: {dist} holds no Tavolinix.exe")
    found = stand_ins(dist)
    demo = bool(found)
    if arguments.kind:
        print("demo" if demo else "release")
        return 0
    if arguments.setup_guard is None or not arguments.setup_guard.is_file():
        sys.exit("package: --setup-guard must name the built setup_guard.dll")

    refuse_missing_vc_runtime(dist)
    refuse_outdated_vc_runtime(dist)
    # Both installers of a build carry one version: refused here for either
    # when Windows Installer could not hold it.
    product_version(arguments.version)
    sign = signing_command()
    refuse_release_signing_without_timestamp(sign, demo)
    requested = extra_defines(arguments.define, demo)
    work = arguments.work_dir.resolve()
    stage = work / "stage"
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(dist, stage)
    if sign:
        subprocess.run([sign, str(stage / "Tavolinix.exe")], check=True)
    if arguments.msi:
        return package_msi(arguments, stage, work, demo, found, requested, sign)
    payload = work / "payload.nsh"
    payload_kb = write_payload_include(stage, payload)

    name = "Tavolinix (demo)" if demo else "Tavolinix"
    suffix = "-demo-setup.exe" if demo else "-setup.exe"
    if any(name.startswith(TEST_DEFINE_PREFIX) for name in requested):
        # A test-only build fails on purpose: never under the demo's name.
        suffix = "-demo-test-setup.exe"
    out_dir = arguments.out_dir.resolve()
    out_dir.mkdir(parents=True, exist_ok=True)
    out_file = out_dir / f"Tavolinix-{arguments.version}{suffix}"
    defines = {
        "VERSION": arguments.version,
        "FILE_VERSION": arguments.file_version,
        "PRODUCT_NAME": name,
        "OUT_FILE": str(out_file),
        "APP_ICON": str(arguments.icon.resolve()),
        "PAYLOAD_NSH": str(payload),
        "PAYLOAD_KB": str(payload_kb),
        "SETUP_GUARD_DLL": str(arguments.setup_guard.resolve()),
    }
    if sign:
        defines["SIGN_COMMAND"] = sign
    defines.update(requested)
    command = ["makensis", "-V2", "-INPUTCHARSET", "UTF8"]
    command += [f"-D{key}={value}" for key, value in defines.items()]
    command.append(str(HERE / "tavolinix.nsi"))
    subprocess.run(command, check=True)
    if demo:
        print("package: demo installer: dist/ holds stand-ins: "
              + ", ".join(str(path) for path in found))
    print(f"package: {out_file} ({out_file.stat().st_size} bytes)")
    return 0


def package_msi(arguments, stage: pathlib.Path, work: pathlib.Path, demo: bool, found: list,
                requested: dict, sign) -> int:
    """Makes Tavolinix-<version>[-demo[-test]]-x64.msi of the staged dist/."""
    if arguments.actions_dll is None:
        sys.exit("package: --msi needs --actions-dll")
    test_only = bool(requested)
    kind = "test" if test_only else "demo" if demo else "release"
    suffix = {"release": "-x64.msi", "demo": "-demo-x64.msi", "test": "-demo-test-x64.msi"}[kind]
    out_dir = arguments.out_dir.resolve()
    out_dir.mkdir(parents=True, exist_ok=True)
    out_file = out_dir / f"Tavolinix-{arguments.version}{suffix}"
    out_file.unlink(missing_ok=True)
    build_msi(stage=stage, work=work, out_file=out_file,
              name="Tavolinix (demo)" if demo else "Tavolinix", version=arguments.version,
              kind=kind, icon=arguments.icon, actions_dll=arguments.actions_dll,
              test_defines=requested, sign=sign)
    if demo:
        print("package: demo package: dist/ holds stand-ins: "
              + ", ".join(str(path) for path in found))
    print(f"package: {out_file} ({out_file.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
