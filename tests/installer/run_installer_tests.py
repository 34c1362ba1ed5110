#!/usr/bin/env python3
"""Builds installers from dist/ and installs, upgrades and removes them under
Wine, silently, in a fresh prefix of its own.

Each case starts from a prefix with nothing of Tavolinix in it (checked) and
leaves it so. Starts an Xvfb of its own. Prints one line
a case and the figures (installer size, install and uninstall times); exits 1
on any failure.

Usage: run_installer_tests.py --dist DIR --run-quiet-uninstall EXE --work-dir DIR
         --version V --file-version N.N.N.N --icon ICO [-k REGEX]
"""
import argparse
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "installer"))

from installerlib.checks import Failure, InstallChecks  # noqa: E402
from installerlib.prefix import WinePrefix  # noqa: E402
from pe_resources import (RT_GROUP_ICON, RT_ICON, RT_MANIFEST, first_of_type,  # noqa: E402
                          fixed_file_version, resources, version_strings)

DEFAULT_DIR = r"C:\Program Files\Tavolinix"
CUSTOM_DIR = r"C:\Tavo Kassé"
# Started with pieces: Wine would quote one argument holding a space, and
# NSIS takes /D= only unquoted.
CUSTOM_DIR_SWITCH = ["/D=C:\\Tavo", "Kassé"]
EXIT_BAD_FOLDER, EXIT_FILES_IN_USE = 3, 4
OLD_VERSION, OLD_FILE_VERSION = "0.4.25+100", "0.4.25.100"
DROPPED_FILE = r"data\flutter_assets\dropped_in_new_build.txt"


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True)
    parser.add_argument("--run-quiet-uninstall", type=pathlib.Path, required=True)
    parser.add_argument("--work-dir", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--file-version", required=True)
    parser.add_argument("--icon", type=pathlib.Path, required=True)
    parser.add_argument("-k", dest="pattern", default="", help="run only cases matching this")
    return parser.parse_args()


def package(arguments, dist: pathlib.Path, out: pathlib.Path, version: str,
            file_version: str, environment: dict = None) -> pathlib.Path:
    """Runs installer/package.py; returns the installer it made."""
    out.mkdir(parents=True, exist_ok=True)
    result = subprocess.run(
        [sys.executable, str(ROOT / "installer" / "package.py"), "--dist", str(dist),
         "--out-dir", str(out), "--work-dir", str(out / "work"), "--version", version,
         "--file-version", file_version, "--icon", str(arguments.icon)],
        env=environment or os.environ, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"package.py failed:\n{result.stdout}{result.stderr}")
    made = re.search(r"^package: (.+) \(\d+ bytes\)$", result.stdout, re.MULTILINE)
    return pathlib.Path(made.group(1))


def package_kind(dist: pathlib.Path) -> str:
    return subprocess.run(
        [sys.executable, str(ROOT / "installer" / "package.py"), "--dist", str(dist),
         "--out-dir", "unused", "--work-dir", "unused", "--version", "0.0.0+0",
         "--file-version", "0.0.0.0", "--icon", "unused", "--kind"],
        capture_output=True, text=True, check=True).stdout.strip()


def make_certificate(folder: pathlib.Path) -> dict:
    """A throwaway self-signed code-signing certificate."""
    folder.mkdir(parents=True, exist_ok=True)
    cert, key = folder / "cert.pem", folder / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Tavolinix test signing", "-addext",
                    "extendedKeyUsage=codeSigning", "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return {"TAVOLINIX_SIGN_CERT": str(cert), "TAVOLINIX_SIGN_KEY": str(key)}


def verify_signature(path: pathlib.Path, cert: str) -> None:
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", str(path)],
                            capture_output=True, text=True)
    if result.returncode != 0 or "Signature verification: ok" not in result.stdout:
        raise Failure(f"{path.name}: signature does not verify:\n{result.stdout}{result.stderr}")


class Suite:
    def __init__(self, arguments):
        self.arguments = arguments
        self.work = arguments.work_dir.resolve()
        self.prefix = WinePrefix(self.work)
        self.dist = arguments.dist.resolve()
        self.checks = InstallChecks(self.prefix, self.work)
        self.figures = {}

    # -- building ---------------------------------------------------------
    def build_installers(self) -> None:
        started = time.monotonic()
        self.current = package(self.arguments, self.dist, self.work / "current",
                               self.arguments.version, self.arguments.file_version)
        self.figures["makensis, current build (s)"] = round(time.monotonic() - started, 1)
        self.figures["installer size (bytes)"] = self.current.stat().st_size
        old_dist = self.work / "old-dist"
        shutil.rmtree(old_dist, ignore_errors=True)
        shutil.copytree(self.dist, old_dist)
        (old_dist / DROPPED_FILE.replace("\\", "/")).write_text("only the old build ships this\n")
        self.old = package(self.arguments, old_dist, self.work / "old", OLD_VERSION, OLD_FILE_VERSION)

    # -- helpers -----------------------------------------------------------
    def install(self, installer: pathlib.Path, switches: list, timeout: float = 120) -> int:
        return self.prefix.run([installer, *switches], timeout=timeout, log=self.work / "wine.log")

    def quiet_uninstall(self) -> int:
        return self.prefix.run([self.arguments.run_quiet_uninstall], timeout=120,
                               log=self.work / "wine.log")

    def expect(self, condition: bool, message: str) -> None:
        if not condition:
            raise Failure(message)

    def expect_code(self, code: int, expected: int, what: str) -> None:
        self.expect(code == expected, f"{what}: exit code {code}, expected {expected}")

    def install_and_check(self, switches: list, folder: str, desktop: bool, autostart: bool):
        started = time.monotonic()
        self.expect_code(self.install(self.current, ["/S", *switches]), 0, "silent install")
        elapsed = time.monotonic() - started
        self.checks.installed(self.dist, folder, self.arguments.version, demo=True)
        self.checks.options(folder, desktop=desktop, autostart=autostart)
        return elapsed

    def uninstall_and_check(self, folder: str, foreign: list = ()) -> float:
        started = time.monotonic()
        self.expect_code(self.quiet_uninstall(), 0, "silent uninstall")
        elapsed = time.monotonic() - started
        self.checks.nothing_installed(folder, foreign)
        return elapsed

    # -- cases --------------------------------------------------------------
    def case_installer_file(self):
        """The installer's name, version block, icon and manifest; demo or release."""
        self.expect(self.current.name == f"Tavolinix-{self.arguments.version}-demo-setup.exe",
                    f"a dist/ of stand-ins made {self.current.name}")
        data = self.current.read_bytes()
        strings = version_strings(data)
        self.expect(strings.get("ProductName") == "Tavolinix (demo)", f"version block: {strings}")
        self.expect(strings.get("ProductVersion") == self.arguments.version, f"version block: {strings}")
        numbers = ".".join(str(n) for n in fixed_file_version(data))
        self.expect(numbers == self.arguments.file_version, f"file version {numbers}")
        manifest = first_of_type(data, RT_MANIFEST).decode("utf-8")
        self.expect('level="requireAdministrator"' in manifest, f"manifest:\n{manifest}")
        icon_file = self.arguments.icon.read_bytes()
        images = [blob for (kind, _, _), blob in resources(data).items() if kind == RT_ICON]
        self.expect(first_of_type(data, RT_GROUP_ICON) is not None
                    and any(blob and blob in icon_file for blob in images),
                    "the installer does not carry the application's icon")
        # Without stand-ins, the same command makes the release installer.
        release = self.work / "release-dist"
        shutil.rmtree(release, ignore_errors=True)
        shutil.copytree(self.dist, release)
        for library in release.glob("*.dll"):
            shutil.copyfile(self.arguments.run_quiet_uninstall, library)  # any unmarked PE
        self.expect(package_kind(release) == "demo", "the demo bundle alone must make a demo")
        (release / "data" / "app.so").write_bytes(b"\x7fELF application library\n")
        self.expect(package_kind(release) == "demo", "the exe's compiled-in stand-in must make a demo")
        shutil.copyfile(self.arguments.run_quiet_uninstall, release / "Tavolinix.exe")
        self.expect(package_kind(release) == "release", "a dist/ without stand-ins must make a release")

    def case_default_install_runs_and_uninstalls(self):
        """Silent install into Program Files; the app starts from its shortcut; silent uninstall."""
        data_file = self.checks.make_app_data()
        install_seconds = self.install_and_check([], DEFAULT_DIR, desktop=False, autostart=False)
        self.checks.app_starts_from_shortcut(self.checks.start_menu_shortcut)
        uninstall_seconds = self.uninstall_and_check(DEFAULT_DIR)
        self.expect(data_file.exists(), "the application's own data was removed")
        self.figures["silent install (s)"] = round(install_seconds, 2)
        self.figures["silent uninstall (s)"] = round(uninstall_seconds, 2)

    def case_options_and_folder(self):
        """/DESKTOPSHORTCUT and /AUTOSTART each add their item; /D= with a space and é."""
        for switches, desktop, autostart in ((["/DESKTOPSHORTCUT"], True, False),
                                             (["/AUTOSTART"], False, True)):
            self.install_and_check([*switches, *CUSTOM_DIR_SWITCH], CUSTOM_DIR, desktop, autostart)
            if desktop:
                self.checks.app_starts_from_shortcut(self.checks.desktop_shortcut)
            self.uninstall_and_check(CUSTOM_DIR)

    def case_quoted_folder_fails(self):
        """A /D= NSIS cannot use fails the install instead of installing elsewhere."""
        code = self.install(self.current, ["/S", '"/D=C:\\Quoted Tavolinix"'])
        self.expect_code(code, EXIT_BAD_FOLDER, "install with a quoted /D=")
        self.checks.nothing_installed(DEFAULT_DIR)
        self.expect(not self.prefix.unix(r"C:\Quoted Tavolinix").exists(), "the quoted folder was made")

    def case_upgrade(self):
        """A newer build over an older one: dropped file gone, folder and options kept, one entry."""
        data_file = self.checks.make_app_data()
        self.expect_code(self.install(self.old, ["/S", "/AUTOSTART", *CUSTOM_DIR_SWITCH]), 0,
                         "install of the older build")
        dropped = self.prefix.unix(CUSTOM_DIR + "\\" + DROPPED_FILE)
        self.expect(dropped.exists(), "the older build's own file is missing")
        foreign = self.checks.put_foreign_file(CUSTOM_DIR)
        self.expect_code(self.install(self.current, ["/S"]), 0, "upgrade")
        self.expect(not dropped.exists(), "the file the new build dropped is still there")
        self.checks.installed(self.dist, CUSTOM_DIR, self.arguments.version, demo=True,
                              foreign=[foreign])
        self.checks.options(CUSTOM_DIR, desktop=False, autostart=True)
        self.checks.one_uninstall_entry()
        self.uninstall_and_check(CUSTOM_DIR, foreign=[foreign])
        self.expect(data_file.exists(), "the application's own data was removed")
        foreign.unlink()
        self.prefix.unix(CUSTOM_DIR).rmdir()

    def case_running_app(self):
        """A running app is closed before install and uninstall; one that will not close fails them."""
        self.expect_code(self.install(self.current, ["/S"]), 0, "install")
        app = self.checks.start_installed_app(DEFAULT_DIR, script=[])
        self.expect_code(self.install(self.current, ["/S"]), 0, "reinstall over the running app")
        self.expect_code(self.checks.wait_for_exit(app, 30), 0, "the app asked to close")
        self.checks.installed(self.dist, DEFAULT_DIR, self.arguments.version, demo=True)

        # An app that will not close (its window hook swallows WM_CLOSE)
        # keeps its files: install and uninstall fail and change nothing.
        refusing = self.checks.start_installed_app(DEFAULT_DIR, script=["handle 0x10 0", "snapshot"],
                                                   until="snapshot")
        try:
            before = self.checks.snapshot(DEFAULT_DIR)
            self.expect_code(self.install(self.current, ["/S"]), EXIT_FILES_IN_USE,
                             "install while the app will not close")
            self.expect(self.checks.snapshot(DEFAULT_DIR) == before, "a failed install changed files")
            self.expect_code(self.quiet_uninstall(), EXIT_FILES_IN_USE,
                             "uninstall while the app will not close")
            self.expect(self.checks.snapshot(DEFAULT_DIR) == before, "a failed uninstall changed files")
            self.expect(refusing.poll() is None, "the app that would not close has ended")
        finally:
            self.checks.end(refusing)

        app = self.checks.start_installed_app(DEFAULT_DIR, script=[])
        self.uninstall_and_check(DEFAULT_DIR)
        self.expect_code(self.checks.wait_for_exit(app, 30), 0, "the app closed by the uninstaller")

    def case_signed(self):
        """With a certificate, the executable, the installer and its uninstaller verify."""
        signing = make_certificate(self.work / "signing")
        signed = package(self.arguments, self.dist, self.work / "signed", self.arguments.version,
                         self.arguments.file_version, {**os.environ, **signing})
        verify_signature(signed, signing["TAVOLINIX_SIGN_CERT"])
        self.expect_code(self.install(signed, ["/S"]), 0, "install of the signed build")
        for name in ("Tavolinix.exe", "Uninstall Tavolinix.exe"):
            verify_signature(self.prefix.unix(DEFAULT_DIR + "\\" + name), signing["TAVOLINIX_SIGN_CERT"])
        self.uninstall_and_check(DEFAULT_DIR)

    # -- running ----------------------------------------------------------
    def cases(self):
        return [(name[5:].replace("_", " "), getattr(self, name))
                for name in Suite.__dict__ if name.startswith("case_")]

    def run(self) -> int:
        self.work.mkdir(parents=True, exist_ok=True)
        outside_before = self.checks.outside_prefix_state()
        self.build_installers()
        failed = 0
        try:
            started = time.monotonic()
            self.prefix.create()
            self.figures["fresh prefix (s)"] = round(time.monotonic() - started, 1)
            for name, case in self.cases():
                if not re.search(self.arguments.pattern, name):
                    continue
                case_started = time.monotonic()
                try:
                    self.checks.nothing_installed(DEFAULT_DIR)
                    self.checks.nothing_installed(CUSTOM_DIR)
                    case()
                    print(f"PASS  {name}  ({time.monotonic() - case_started:.1f} s)", flush=True)
                except (Failure, subprocess.TimeoutExpired) as failure:
                    failed += 1
                    print(f"FAIL  {name}  ({time.monotonic() - case_started:.1f} s)\n      {failure}",
                          flush=True)
                    self.checks.clean_up(DEFAULT_DIR, CUSTOM_DIR)
                except Exception:
                    failed += 1
                    print(f"FAIL  {name}\n{traceback.format_exc()}", flush=True)
                    self.checks.clean_up(DEFAULT_DIR, CUSTOM_DIR)
        finally:
            self.prefix.stop()
        written = self.checks.written_outside_prefix(outside_before)
        if written:
            failed += 1
            print("FAIL  nothing written outside the prefix\n      " + "\n      ".join(written))
        else:
            print("PASS  nothing written outside the prefix")
        for figure, value in self.figures.items():
            print(f"figure: {figure}: {value}")
        print(f"{'FAILED' if failed else 'passed'}: {failed} failed")
        return 1 if failed else 0


if __name__ == "__main__":
    # CTest's time-out ends the runner with SIGTERM: leave through `finally`,
    # which stops the prefix's wineserver and the Xvfb.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(Suite(parse_arguments()).run())
