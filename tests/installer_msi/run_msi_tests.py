#!/usr/bin/env python3
"""Builds Windows Installer packages of dist/ and installs, upgrades,
repairs and removes them with Wine's msiexec, silently, in a fresh prefix of
its own; NSIS installers of the same dist/ for the cases across the kinds.

Each case starts from a prefix with nothing of Tavolinix in it (checked).
Every msiexec run writes a verbose log (/l*v); a failing case keeps its logs
in <work>/logs/ and names them. Prints one line a case and the figures;
exits 1 on any failure.

Usage: run_msi_tests.py --dist DIR --actions-dll DLL --start-as-shell EXE --fake-watchdog EXE --work-dir DIR
         --version V --file-version N.N.N.N --icon ICO [-k REGEX]
"""
import argparse
import filecmp
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import traceback

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "installer"))

from installerlib.checks import Failure, InstallChecks, files_under  # noqa: E402
from installerlib.prefix import WinePrefix, parse_reg_export  # noqa: E402
from installerlib.report import run_suite, summary  # noqa: E402
from installerlib.shortcut import read_shortcut  # noqa: E402

DEFAULT_DIR = r"C:\Program Files\Tavolinix"
# Where the NSIS installer puts its shortcuts, and where Windows Installer
# puts the package's with ALLUSERS=1 (ProgramMenuFolder, DesktopFolder).
# NOTE: Wine 8's msi resolves those two to the installing user's own folders
# even with ALLUSERS=1; the package's shortcuts are looked for where its log
# says the folders were (shortcut()).
START_MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tavolinix.lnk"
DESKTOP = r"C:\users\Public\Desktop\Tavolinix.lnk"
WINE_USER_START_MENU = r"C:\users\{user}\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Tavolinix.lnk"
WINE_USER_DESKTOP = r"C:\users\{user}\Desktop\Tavolinix.lnk"
UNINSTALL_PARENT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
WER_KEY = r"HKLM\Software\Microsoft\Windows\Windows Error Reporting\LocalDumps\Tavolinix.exe"
OURS_KEY = r"HKLM\SOFTWARE\Tavolinix"
POLICY_KEY = r"HKLM\SOFTWARE\Policies\Tavolinix"
MACHINE_FOLDER = r"C:\ProgramData\Tavolinix"
OLD_VERSION, NEXT_BUILD = "0.4.25+100", "0.4.26+110"
DROPPED_FILE = r"data\flutter_assets\dropped_in_new_build.txt"
ERROR_INSTALL_FAILURE = 1603
# What Wine's msiexec returns where a deferred action fails (Windows: 1603).
WINE_ERROR_FUNCTION_FAILED = 1627
NSIS_EXIT_OTHER_KIND = 6


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True)
    parser.add_argument("--actions-dll", type=pathlib.Path, required=True)
    parser.add_argument("--start-as-shell", type=pathlib.Path, required=True,
                        help="tools/start_as_shell.exe, which prints msiexec's full exit code")
    parser.add_argument("--fake-watchdog", type=pathlib.Path, required=True,
                        help="tests/installer_msi/fake_watchdog.exe: the watchdog's and the attention window")
    parser.add_argument("--work-dir", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--file-version", required=True)
    parser.add_argument("--icon", type=pathlib.Path, required=True)
    parser.add_argument("--setup-guard", type=pathlib.Path, required=True,
                        help="the built setup_guard.dll, which the NSIS installers carry")
    parser.add_argument("-k", dest="pattern", default="", help="run only cases matching this")
    return parser.parse_args()


def expect(condition: bool, message: str) -> None:
    if not condition:
        raise Failure(message)


def registry_tree(prefix: WinePrefix, key: str, work: pathlib.Path) -> dict:
    """{subkey path: {value: data}} of a 64-bit key and all beneath it."""
    exported = work / "tree.reg"
    exported.unlink(missing_ok=True)
    code = prefix.run(["reg", "export", key, prefix.windows(exported), "/reg:64", "/y"])
    if not exported.exists():
        # A key that is there but would not export must not read as absent.
        found = prefix.run(["reg", "query", key, "/reg:64"])
        expect(found != 0, f"{key} is there, but reg export failed ({code})")
        return {}
    text = exported.read_bytes().decode("utf-16")
    tree = {}
    for block in re.split(r"\r?\n(?=\[)", text):
        header = re.match(r"\[([^\]]+)\]", block)
        if header:
            tree[header.group(1)] = parse_reg_export("header\r\n\r\n" + block)
    return tree


class Suite:
    def __init__(self, arguments):
        self.arguments = arguments
        self.work = arguments.work_dir.resolve()
        self.logs = self.work / "logs"
        self.prefix = WinePrefix(self.work)
        self.checks = InstallChecks(self.prefix, self.work)
        self.dist = arguments.dist.resolve()
        self.figures = {}
        self.case_logs = []
        self.case_name = "build"

    # -- building -----------------------------------------------------------
    def run_package(self, dist: pathlib.Path, out: pathlib.Path, version: str, msi: bool = True,
                    defines: dict = None, environment: dict = None):
        out.mkdir(parents=True, exist_ok=True)
        command = [sys.executable, str(ROOT / "installer" / "package.py"), "--dist", str(dist),
                   "--out-dir", str(out), "--work-dir", str(out / "work"), "--version", version,
                   "--file-version", self.arguments.file_version, "--icon", str(self.arguments.icon),
                   "--setup-guard", str(self.arguments.setup_guard),
                   *[f"--define={name}={value}" for name, value in (defines or {}).items()]]
        if msi:
            command += ["--msi", "--actions-dll", str(self.arguments.actions_dll)]
        return subprocess.run(command, env=environment or os.environ, capture_output=True, text=True)

    def package(self, name: str, version: str, dist: pathlib.Path = None, msi: bool = True,
                defines: dict = None, environment: dict = None) -> pathlib.Path:
        result = self.run_package(dist or self.dist, self.work / name, version, msi, defines, environment)
        expect(result.returncode == 0, f"package.py ({name}) failed:\n{result.stdout}{result.stderr}")
        return pathlib.Path(re.search(r"^package: (.+) \(\d+ bytes\)$", result.stdout, re.MULTILINE).group(1))

    def build_packages(self) -> None:
        started = time.monotonic()
        self.current = self.package("current", self.arguments.version)
        self.figures["wixl, current build (s)"] = round(time.monotonic() - started, 1)
        self.figures["package size (bytes)"] = self.current.stat().st_size
        old_dist = self.work / "old-dist"
        shutil.rmtree(old_dist, ignore_errors=True)
        shutil.copytree(self.dist, old_dist)
        (old_dist / DROPPED_FILE.replace("\\", "/")).write_text("only the old build ships this\n")
        self.old_dist = old_dist
        self.old = self.package("old", OLD_VERSION, old_dist)
        self.next_build = self.package("next-build", NEXT_BUILD)
        # Test-only builds share their own UpgradeCode: the failing upgrade
        # needs an older test build under it.
        self.old_test = self.package("old-test", OLD_VERSION, old_dist, defines={"TAVOLINIX_TEST_BUILD": "1"})
        self.failing = self.package("failing", self.arguments.version,
                                    defines={"TAVOLINIX_TEST_FAIL_DEFERRED": "1"})
        self.nsis = self.package("nsis", self.arguments.version, msi=False)

    # -- running msiexec ---------------------------------------------------
    def msiexec(self, *arguments, package: pathlib.Path = None) -> int:
        """Runs msiexec silently with a verbose log; returns its exit code."""
        log = self.logs / (f"{self.case_name.replace(' ', '-')}-{len(self.case_logs):02d}-"
                           f"{arguments[0].strip('/')}-{package.stem if package else ''}.log")
        self.case_logs.append(log)
        command = [r"C:\windows\system32\msiexec.exe", arguments[0]]
        if package is not None:
            command.append(self.prefix.windows(package))
        command += [*arguments[1:], "/qn", "/l*v", self.prefix.windows(log)]
        # NOTE: Wine hands a Unix caller only the low 8 bits of an exit code
        # (1603 reads as 67): start_as_shell prints the whole of it.
        output = self.work / "start_as_shell.out"
        output.unlink(missing_ok=True)
        self.prefix.run([self.arguments.start_as_shell, *command], timeout=300, log=output)
        printed = re.search(r"^exit (-?\d+)\r?$", output.read_text(errors="replace"), re.MULTILINE)
        expect(printed is not None, f"msiexec did not run: {output.read_text(errors='replace')}")
        return int(printed.group(1))

    def last_log(self) -> str:
        data = self.case_logs[-1].read_bytes() if self.case_logs and self.case_logs[-1].exists() else b""
        return data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8", "replace")

    def install(self, package: pathlib.Path, *properties) -> int:
        return self.msiexec("/i", *properties, package=package)

    def uninstall(self, package: pathlib.Path) -> int:
        return self.msiexec("/x", package=package)

    def expect_code(self, code: int, expected: int, what: str) -> None:
        where = f" (log: {self.case_logs[-1]})" if self.case_logs else ""
        expect(code == expected, f"{what}: exit code {code}, expected {expected}{where}")

    # -- state -------------------------------------------------------------
    def entries(self) -> dict:
        """The Apps & features entries of Tavolinix, by key."""
        return {key: values for key, values in registry_tree(self.prefix, UNINSTALL_PARENT, self.work).items()
                if str(values.get("DisplayName", "")).startswith("Tavolinix")}

    def state(self) -> dict:
        """Everything an install is: files, entries, keys, shortcuts."""
        return {
            "files": self.checks.snapshot(DEFAULT_DIR),
            "entries": self.entries(),
            "run": (self.prefix.registry_values(RUN_KEY, self.work) or {}).get("Tavolinix"),
            "wer": self.prefix.registry_values(WER_KEY, self.work),
            "ours": registry_tree(self.prefix, OURS_KEY, self.work),
            "shortcuts": {name: self.prefix.unix(name).exists() for name in self.all_shortcuts()},
        }

    def all_shortcuts(self) -> list:
        user = self.checks.user_folder().name
        return [START_MENU, DESKTOP, WINE_USER_START_MENU.format(user=user), WINE_USER_DESKTOP.format(user=user)]

    def shortcut(self, folder_property: str) -> str:
        """The package's shortcut in ProgramMenuFolder or DesktopFolder, as
        the last install's log resolved the folder; ALLUSERS must be 1."""
        log = self.last_log()
        expect("Property(S): ALLUSERS = 1" in log, "the install did not run with ALLUSERS=1")
        folder = re.search(rf"^Property\(S\): {folder_property} = (.*?)\\?\r?$", log, re.MULTILINE)
        expect(folder is not None, f"the log does not give {folder_property}")
        return folder.group(1) + "\\Tavolinix.lnk"

    def expect_launch_condition_refused(self, property_line: str = "") -> None:
        """The last run stopped at LaunchConditions, before InstallInitialize.

        NOTE: Wine's msiexec logs neither the condition's message nor which
        one failed (Windows logs the message); the log shows the property
        that decides it, and that nothing ran after the conditions."""
        log = self.last_log()
        expect("Action start" in log and "LaunchConditions" in log, "the log shows no launch conditions")
        expect("InstallInitialize" not in log.split("LaunchConditions", 1)[1].split("Property(S)", 1)[0],
               "the install went on past its launch conditions")
        if property_line:
            expect(f"Property(S): {property_line}" in log, f"the log does not show {property_line}")

    def expect_unchanged(self, before: dict, what: str) -> None:
        after = self.state()
        for part, value in before.items():
            expect(after[part] == value, f"{what}: {part} changed" +
                   ("" if part == "files" else f": {value!r} became {after[part]!r}"))

    def expect_installed(self, dist: pathlib.Path, product_version: str, autostart: bool, desktop: bool):
        root = self.prefix.unix(DEFAULT_DIR)
        shipped, found = files_under(dist), files_under(root) if root.exists() else set()
        expect(found == shipped, f"installed files differ from dist/: extra {sorted(found - shipped)}, "
                                 f"missing {sorted(shipped - found)}")
        for name in shipped:
            expect(filecmp.cmp(dist / name.replace("\\", "/"), root / name.replace("\\", "/"), shallow=False),
                   f"{name} differs from dist/")
        entries = self.entries()
        expect(len(entries) == 1, f"{len(entries)} entries of Tavolinix in Apps & features: {sorted(entries)}")
        entry = next(iter(entries.values()))
        for name, value in (("DisplayName", "Tavolinix (demo)"), ("DisplayVersion", product_version),
                            ("Publisher", "Tavolinix"), ("InstallLocation", DEFAULT_DIR + "\\")):
            expect(entry.get(name) == value, f"entry {name}: {entry.get(name)!r}, expected {value!r}")
        for shortcut, wanted in ((self.shortcut("ProgramMenuFolder"), True),
                                 (self.shortcut("DesktopFolder"), desktop)):
            path = self.prefix.unix(shortcut)
            expect(path.exists() == wanted, f"{shortcut}: {'missing' if wanted else 'nobody asked for it'}")
            if wanted:
                link = read_shortcut(path)
                expect(link["target"] == DEFAULT_DIR + "\\Tavolinix.exe", f"{shortcut} points at {link['target']}")
                expect(link["working_dir"].rstrip("\\") == DEFAULT_DIR, f"{shortcut} works in {link['working_dir']}")
        run = (self.prefix.registry_values(RUN_KEY, self.work) or {}).get("Tavolinix")
        expect(run == (f'"{DEFAULT_DIR}\\Tavolinix.exe"' if autostart else None), f"Run entry: {run!r}")
        wer = self.prefix.registry_values(WER_KEY, self.work)
        expect(wer == {"DumpFolder": ("expand", r"%LOCALAPPDATA%\Tavolinix\crashes\wer"), "DumpCount": 5,
                       "DumpType": 1}, f"crash dump registration: {wer}")

    def expect_nothing_installed(self) -> None:
        expect(not self.prefix.unix(DEFAULT_DIR).exists(),
               f"left in {DEFAULT_DIR}: {sorted(files_under(self.prefix.unix(DEFAULT_DIR)))}")
        left = {k: v for k, v in self.state().items() if k != "files" and v not in ({}, None)}
        left["shortcuts"] = [name for name, exists in self.state()["shortcuts"].items() if exists]
        expect(not any(left.values()), f"left after uninstall: {left}")

    def clean_up(self) -> None:
        """After a failed case: both kinds removed, by their uninstallers, then by force."""
        for package in (self.current, self.old, self.next_build, self.old_test, self.failing):
            self.uninstall(package)
        self.checks.clean_up(DEFAULT_DIR)
        for shortcut in self.all_shortcuts():
            self.prefix.unix(shortcut).unlink(missing_ok=True)
        for key in (OURS_KEY, WER_KEY):
            self.prefix.run(["reg", "delete", key, "/f", "/reg:64"])
        for key in self.entries():
            self.prefix.run(["reg", "delete", key, "/f", "/reg:64"])

    # -- cases ---------------------------------------------------------------
    def case_package(self):
        """ALLUSERS=1, MAJOR.MINOR.BUILD, one UpgradeCode a kind, the sequence, and refused versions."""
        # msiinfo export writes a table's binary cells as files, TABLE/ROW.COLUMN
        # under its working folder: that folder is this case's own.
        exported = self.work / "exported-tables"
        exported.mkdir(exist_ok=True)

        def table(package, name):
            output = subprocess.run(["msiinfo", "export", str(package), name], cwd=exported,
                                    capture_output=True, text=True, check=True).stdout
            return [line.split("\t") for line in output.splitlines()[3:]]
        properties = dict(row[:2] for row in table(self.current, "Property"))
        expect(properties.get("ALLUSERS") == "1", f"ALLUSERS is {properties.get('ALLUSERS')!r}")
        expect(properties.get("ProductVersion") == "0.4.109", f"ProductVersion {properties.get('ProductVersion')}")
        expect(properties.get("ProductName") == "Tavolinix (demo)", f"ProductName {properties.get('ProductName')}")
        # Windows makes the entry's DisplayIcon of ARPPRODUCTICON; Wine writes none.
        expect(properties.get("ARPPRODUCTICON") == "TavolinixIcon"
               and [row[0] for row in table(self.current, "Icon")] == ["TavolinixIcon"],
               "the package does not give the entry its icon")
        expect(filecmp.cmp(exported / "Icon" / "Icon.TavolinixIcon", self.arguments.icon, shallow=False),
               f"the package's TavolinixIcon is not {self.arguments.icon}")
        codes = {name: dict(row[:2] for row in table(package, "Property"))["UpgradeCode"]
                 for name, package in (("demo", self.current), ("test", self.failing))}
        expect(codes["demo"] != codes["test"], "a test build shares the demo's UpgradeCode")
        sequence = {row[0]: int(row[2]) for row in table(self.current, "InstallExecuteSequence")}
        expect(sequence["InstallInitialize"] < sequence["RemoveExistingProducts"] < sequence["ProcessComponents"],
               f"RemoveExistingProducts is not right after InstallInitialize: {sequence}")
        expect(sequence["CloseRunningTavolinix"] < sequence["InstallValidate"],
               "the running app is closed after InstallValidate")
        for version, refused in (("255.255.0+65535", None), ("256.0.0+1", "MAJOR"), ("0.256.0+1", "MINOR"),
                                 ("0.4.26+65536", "BUILD"), ("0.4.26", "MAJOR.MINOR.PATCH+BUILD")):
            result = self.run_package(self.dist, self.work / "versions", version)
            if refused is None:
                expect(result.returncode == 0, f"{version} was refused:\n{result.stderr}")
            else:
                expect(result.returncode != 0 and refused in result.stderr,
                       f"{version} was not refused naming {refused}:\n{result.stdout}{result.stderr}")

    def case_install_repair_uninstall(self):
        """Silent install with AUTOSTART and DESKTOPSHORTCUT; repair; uninstall keeps logs and policies."""
        self.prefix.run(["reg", "add", POLICY_KEY, "/v", "RestartLimit", "/t", "REG_DWORD", "/d", "3",
                         "/f", "/reg:64"])
        started = time.monotonic()
        self.expect_code(self.install(self.current, "AUTOSTART=1", "DESKTOPSHORTCUT=1"), 0, "silent install")
        self.figures["silent install (s)"] = round(time.monotonic() - started, 1)
        self.expect_installed(self.dist, "0.4.109", autostart=True, desktop=True)
        log = self.last_log()
        for folder in (MACHINE_FOLDER, MACHINE_FOLDER + r"\logs"):
            expect(f"{folder}: access list O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU) "
                   f"applied" in log, f"the log does not show the list applied to {folder}")
            expect(self.prefix.unix(folder).is_dir(), f"{folder} was not made")
        self.checks.app_starts_from_shortcut(self.shortcut("DesktopFolder"))

        # A repair that puts back a deleted file, as the README gives it.
        (self.prefix.unix(DEFAULT_DIR) / "Tavolinix.exe").unlink()
        self.expect_code(self.msiexec("/i", "REINSTALL=ALL", "REINSTALLMODE=amus", package=self.current), 0,
                         "repair")
        self.expect_installed(self.dist, "0.4.109", autostart=True, desktop=True)

        kept_log = self.prefix.unix(MACHINE_FOLDER + r"\logs") / "kept.log"
        kept_log.write_text("support's log\n")
        started = time.monotonic()
        self.expect_code(self.uninstall(self.current), 0, "silent uninstall")
        self.figures["silent uninstall (s)"] = round(time.monotonic() - started, 1)
        self.expect_nothing_installed()
        expect(kept_log.exists(), "the uninstall removed the logs")
        policies = self.prefix.registry_values(POLICY_KEY, self.work)
        expect(policies == {"RestartLimit": 3}, f"the administrator's policies became {policies}")
        self.prefix.run(["reg", "delete", POLICY_KEY, "/f", "/reg:64"])

    def case_upgrade_keeps_options_and_command_line_wins(self):
        """Older build upgraded: one entry, new files, AUTOSTART kept; next build; AUTOSTART=0 wins; older refused."""
        self.expect_code(self.install(self.old, "AUTOSTART=1"), 0, "install of the older build")
        expect(self.prefix.unix(DEFAULT_DIR + "\\" + DROPPED_FILE).exists(), "the older build's own file is missing")
        self.expect_code(self.install(self.current), 0, "upgrade")
        self.expect_installed(self.dist, "0.4.109", autostart=True, desktop=False)
        # Only the build number differs: still an upgrade, one entry.
        self.expect_code(self.install(self.next_build, "AUTOSTART=0", "DESKTOPSHORTCUT=1"), 0,
                         "upgrade to the next build")
        self.expect_installed(self.dist, "0.4.110", autostart=False, desktop=True)
        before = self.state()
        self.expect_code(self.install(self.current), ERROR_INSTALL_FAILURE, "an older build over a newer one")
        self.expect_launch_condition_refused("WIX_DOWNGRADE_DETECTED")
        self.expect_unchanged(before, "after the refused older build")
        self.expect_code(self.uninstall(self.next_build), 0, "uninstall")
        self.expect_nothing_installed()

    def case_failed_upgrade(self):
        """A deferred action that fails: the upgrade reports the failure, and the next one mends the till.

        NOTE: Wine's msiexec runs RemoveExistingProducts at once, outside the
        install's transaction, and rolls back no file: after the failure the
        older build is gone under Wine. On Windows the removal is part of the
        transaction (it is sequenced right after InstallInitialize, which the
        package case checks), and the rollback puts the older build back: that
        is checked by reading only."""
        self.expect_code(self.install(self.old_test, "DESKTOPSHORTCUT=1"), 0, "install of the older test build")
        code = self.install(self.failing)
        expect(code in (ERROR_INSTALL_FAILURE, WINE_ERROR_FUNCTION_FAILED), f"the failing upgrade: exit code {code}")
        expect(re.search(r"Action ended [\d:]+: FailForTest\. Return value [03]\.", self.last_log()),
               "the log does not show the failing action")
        self.expect_code(self.install(self.old_test, "DESKTOPSHORTCUT=1"), 0, "the older test build again")
        self.expect_installed(self.old_dist, "0.4.100", autostart=False, desktop=True)
        self.checks.app_starts_from_shortcut(self.shortcut("DesktopFolder"))
        self.expect_code(self.uninstall(self.old_test), 0, "uninstall")
        self.expect_nothing_installed()

    def start_fake_watchdog(self):
        """Starts the watchdog's and the attention window; returns the process and its report."""
        report = self.work / "fake-watchdog.txt"
        report.unlink(missing_ok=True)
        watchdog = self.prefix.start([self.arguments.fake_watchdog, self.prefix.windows(report)],
                                     log=self.work / "wine.log")
        deadline = time.monotonic() + 60
        while not (report.exists() and "ready" in report.read_text()):
            expect(watchdog.poll() is None, f"the fake watchdog ended ({watchdog.poll()})")
            expect(time.monotonic() < deadline, "the fake watchdog never got ready")
            time.sleep(0.1)
        return watchdog, report

    def case_running_app(self):
        """A running app, its watchdog and attention window are closed and the upgrade completes; an app that will not close: 1603, nothing changed."""
        self.expect_code(self.install(self.old), 0, "install of the older build")
        app = self.checks.start_installed_app(DEFAULT_DIR, script=[])
        watchdog, report = self.start_fake_watchdog()
        try:
            self.expect_code(self.install(self.current), 0, "upgrade over the running app")
            self.expect_code(self.checks.wait_for_exit(app, 30), 0, "the app asked to close")
            self.expect_code(self.checks.wait_for_exit(watchdog, 30), 0, "the watchdog told to stand down")
        finally:
            self.checks.end(watchdog)
        heard = report.read_text().split("\n")
        expect(any(re.fullmatch(r"stand-down \d+", line) and line != "stand-down 0" for line in heard)
               and "attention closed" in heard, f"the watchdog heard: {heard}")
        self.expect_installed(self.dist, "0.4.109", autostart=False, desktop=False)
        log = self.last_log()
        for what in ("Telling the watchdog of Tavolinix to stand down (process",
                     "Closing the window that Tavolinix needs attention (process",
                     "Closing the running Tavolinix (process"):
            expect(what in log, f"the log does not say {what!r}")

        # Its window swallows WM_CLOSE: the upgrade stops before it changes anything.
        refusing = self.checks.start_installed_app(DEFAULT_DIR, script=["handle 0x10 0", "snapshot"],
                                                   until="snapshot")
        try:
            before = self.state()
            self.expect_code(self.install(self.next_build), ERROR_INSTALL_FAILURE,
                             "upgrade while the app will not close")
            self.expect_unchanged(before, "after the refused upgrade")
            expect(re.search(r"Still running: Tavolinix\.exe \(process \d+\) in session \d+", self.last_log()),
                   "the log does not name the process and its session")
            expect(refusing.poll() is None, "the app that would not close has ended")
        finally:
            self.checks.end(refusing)
        self.expect_code(self.uninstall(self.current), 0, "uninstall")
        self.expect_nothing_installed()

    def case_folder_outside_program_files_refused(self):
        """INSTALLFOLDER outside Program Files, or climbing out of it: refused, nothing made."""
        for folder in (r"C:\Tavolinix", r"C:\Program Files\..\Tavolinix", r"C:\Program Files"):
            self.expect_code(self.install(self.current, f"INSTALLFOLDER={folder}"), ERROR_INSTALL_FAILURE,
                             f"INSTALLFOLDER={folder}")
            expect(f"Property(S): INSTALLFOLDER = {folder}" in self.last_log(), "INSTALLFOLDER did not arrive")
            self.expect_launch_condition_refused()
            expect(not self.prefix.unix(r"C:\Tavolinix").exists(), f"{folder}: a folder was made")
            self.expect_nothing_installed()

    def case_one_kind_per_till(self):
        """The package over an NSIS install, and the NSIS installer over the package's: refused, nothing changed."""
        self.expect_code(self.install(self.current), 0, "install of the package")
        before = self.state()
        code = self.prefix.run([self.nsis, "/S"], timeout=120, log=self.work / "wine.log")
        expect(code == NSIS_EXIT_OTHER_KIND, f"the NSIS installer over the package: exit code {code}")
        self.expect_unchanged(before, "after the refused NSIS installer")
        expect("installed on this computer by its Windows Installer package" in self.checks.install_log(),
               "the NSIS log does not name the package")
        self.expect_code(self.uninstall(self.current), 0, "uninstall of the package")
        self.expect_nothing_installed()

        code = self.prefix.run([self.nsis, "/S"], timeout=120, log=self.work / "wine.log")
        expect(code == 0, f"the NSIS install: exit code {code}")
        before = self.state()
        self.expect_code(self.install(self.current), ERROR_INSTALL_FAILURE, "the package over an NSIS install")
        self.expect_launch_condition_refused(f"NSIS_INSTALL_LOCATION = {DEFAULT_DIR}")
        self.expect_unchanged(before, "after the refused package")
        self.remove_nsis_install()

    def remove_nsis_install(self) -> None:
        uninstaller = DEFAULT_DIR + r"\Uninstall Tavolinix.exe"
        self.prefix.run([uninstaller, "/S", f"_?={DEFAULT_DIR}"], timeout=120, log=self.work / "wine.log")
        self.checks.nothing_installed(DEFAULT_DIR)

    def case_side_by_side_listing(self):
        """Files and registry values after an NSIS install and after an MSI install, differences named."""
        listings = {}
        code = self.prefix.run([self.nsis, "/S", "/AUTOSTART", "/DESKTOPSHORTCUT"], timeout=120,
                               log=self.work / "wine.log")
        expect(code == 0, f"the NSIS install: exit code {code}")
        listings["nsis"] = self.listing()
        self.remove_nsis_install()
        self.expect_code(self.install(self.current, "AUTOSTART=1", "DESKTOPSHORTCUT=1"), 0, "the MSI install")
        listings["msi"] = self.listing()
        self.expect_code(self.uninstall(self.current), 0, "uninstall")
        lines = []
        for item in sorted(set(listings["nsis"]) | set(listings["msi"])):
            nsis, msi = listings["nsis"].get(item), listings["msi"].get(item)
            if nsis != msi:
                lines.append(f"{item}\n    NSIS: {nsis!r}\n    MSI:  {msi!r}")
        report = self.work / "side-by-side.txt"
        report.write_text("Differences after an NSIS install and an MSI install of the same dist/\n\n"
                          + "\n".join(lines) + "\n")
        print(f"      side by side: {len(lines)} differences, listed in {report}")
        # What must be the same till either way.
        same = [item for item in listings["nsis"] if item.startswith(("file ", "shortcut ", "run ", "wer "))
                and not item.startswith(("file Uninstall Tavolinix.exe", "file installed-files.txt"))]
        differing = [item for item in same if listings["nsis"][item] != listings["msi"].get(item)]
        expect(not differing, f"the installs differ in: {differing}")

    def listing(self) -> dict:
        items = {}
        root = self.prefix.unix(DEFAULT_DIR)
        for name in sorted(files_under(root)):
            items[f"file {name}"] = (root / name.replace("\\", "/")).stat().st_size
        start_menu, desktop, user_start_menu, user_desktop = self.all_shortcuts()
        for kind, places in (("start menu", (start_menu, user_start_menu)), ("desktop", (desktop, user_desktop))):
            found = [place for place in places if self.prefix.unix(place).exists()]
            link = read_shortcut(self.prefix.unix(found[0])) if found else None
            items[f"shortcut {kind}"] = link and (link["target"], link["working_dir"].rstrip("\\"))
            items[f"place of the shortcut {kind}"] = found[0] if found else None
        items["run Tavolinix"] = (self.prefix.registry_values(RUN_KEY, self.work) or {}).get("Tavolinix")
        for name, value in (self.prefix.registry_values(WER_KEY, self.work) or {}).items():
            items[f"wer {name}"] = value
        for folder in (MACHINE_FOLDER, MACHINE_FOLDER + r"\logs"):
            items[f"folder {folder}"] = self.prefix.unix(folder).is_dir()
        for entry in self.entries().values():
            for name, value in entry.items():
                items[f"entry {name}"] = value
        for key, values in registry_tree(self.prefix, OURS_KEY, self.work).items():
            for name, value in values.items():
                items[f"registry {key}\\{name}"] = value
        return items

    def case_signed(self):
        """With a certificate the package and the executable in it verify."""
        signing = self.work / "signing"
        signing.mkdir(exist_ok=True)
        cert, key = signing / "cert.pem", signing / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Tavolinix test signing", "-addext", "extendedKeyUsage=codeSigning",
                        "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
        environment = {**os.environ, "TAVOLINIX_SIGN_CERT": str(cert), "TAVOLINIX_SIGN_KEY": str(key)}
        environment.pop("TAVOLINIX_SIGN_TIMESTAMP_URL", None)
        signed = self.package("signed", self.arguments.version, environment=environment)
        for path in (signed, self.work / "signed" / "work" / "stage" / "Tavolinix.exe"):
            result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(path)],
                                    capture_output=True, text=True)
            expect(result.returncode == 0 and "Signature verification: ok" in result.stdout,
                   f"{path.name}: signature does not verify:\n{result.stdout}{result.stderr}")

    # -- running -------------------------------------------------------------
    def cases(self):
        return [(name[5:].replace("_", " "), getattr(self, name))
                for name in Suite.__dict__ if name.startswith("case_")]

    def run(self) -> int:
        self.work.mkdir(parents=True, exist_ok=True)
        shutil.rmtree(self.logs, ignore_errors=True)
        self.logs.mkdir()
        self.build_packages()
        failed = 0
        try:
            self.prefix.create()
            for name, case in self.cases():
                if not re.search(self.arguments.pattern, name):
                    continue
                started = time.monotonic()
                self.case_logs = []
                self.case_name = name
                try:
                    self.expect_nothing_installed()
                    case()
                    print(f"PASS  {name}  ({time.monotonic() - started:.1f} s)", flush=True)
                    for log in self.case_logs:
                        log.unlink(missing_ok=True)
                except (Failure, subprocess.TimeoutExpired) as failure:
                    failed += 1
                    print(f"FAIL  {name}  ({time.monotonic() - started:.1f} s)\n      {failure}\n"
                          f"      msiexec logs kept: {[str(log) for log in self.case_logs if log.exists()]}",
                          flush=True)
                    self.clean_up()
                except Exception:
                    failed += 1
                    print(f"FAIL  {name}\n{traceback.format_exc()}", flush=True)
                    self.clean_up()
        finally:
            self.prefix.stop()
        return summary(self.figures, failed)


if __name__ == "__main__":
    run_suite(lambda: Suite(parse_arguments()))
