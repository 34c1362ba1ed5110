#!/usr/bin/env python3
"""Builds installers from dist/ and installs, upgrades and removes them under
Wine, silently, in a fresh prefix of its own.

Each case starts from a prefix with nothing of Tavolinix in it (checked) and
leaves it so. Starts an Xvfb of its own. Prints one line
a case and the figures (installer size, install and uninstall times); exits 1
on any failure.

Usage: run_installer_tests.py --dist DIR --run-quiet-uninstall EXE --work-dir DIR
         --version V --file-version N.N.N.N --icon ICO --setup-guard DLL
         --hold-in-use EXE [-k REGEX]
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import traceback
from xml.etree import ElementTree

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "installer"))

from installerlib.checks import UNINSTALL_KEY, Failure, InstallChecks, files_under  # noqa: E402
from installerlib.prefix import WinePrefix  # noqa: E402
from installerlib.report import run_suite, summary  # noqa: E402
from pe_resources import (RT_GROUP_ICON, RT_ICON, RT_MANIFEST, first_of_type,  # noqa: E402
                          fixed_file_version, resources, version_strings)

DEFAULT_DIR = r"C:\Program Files\Tavolinix"
CUSTOM_DIR = r"C:\Tavo Kassé"
# Started with pieces: Wine would quote one argument holding a space, and
# NSIS takes /D= only unquoted.
CUSTOM_DIR_SWITCH = ["/D=C:\\Tavo", "Kassé"]
EXIT_BAD_FOLDER, EXIT_FILES_IN_USE, EXIT_WRITE_FAILED, EXIT_RESTART_NEEDED = 3, 4, 5, 3010
OLD_VERSION, OLD_FILE_VERSION = "0.4.25+100", "0.4.25.100"
DROPPED_FILE = r"data\flutter_assets\dropped_in_new_build.txt"
# The test-only builds fail or stop at the engine library: by then the new
# Tavolinix.exe and data\ are in place beside the earlier libraries.
FAULTY_MOVE = "flutter_windows.dll"
DATA_FOLDER = r"C:\ProgramData\Tavolinix"
# The protected list as the install log records it: SYSTEM and
# Administrators full control, Users read and execute, nothing inherited.
PROTECTED_LIST = {"(A;OICI;FA;;;SY)", "(A;OICI;FA;;;BA)", "(A;OICI;0x1200a9;;;BU)"}
# A SID that is neither SYSTEM, Administrators nor the installing account.
OTHER_USER_SID = "S-1-5-21-1004336348-1177238915-682003330-1001"


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True)
    parser.add_argument("--run-quiet-uninstall", type=pathlib.Path, required=True)
    parser.add_argument("--work-dir", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--file-version", required=True)
    parser.add_argument("--icon", type=pathlib.Path, required=True)
    parser.add_argument("--setup-guard", type=pathlib.Path, required=True)
    parser.add_argument("--hold-in-use", type=pathlib.Path, required=True)
    parser.add_argument("-k", dest="pattern", default="", help="run only cases matching this")
    return parser.parse_args()


def run_package(arguments, dist: pathlib.Path, out: pathlib.Path, version: str,
                file_version: str, environment: dict = None, defines: dict = None):
    """Runs installer/package.py; returns its completed process."""
    out.mkdir(parents=True, exist_ok=True)
    return subprocess.run(
        [sys.executable, str(ROOT / "installer" / "package.py"), "--dist", str(dist),
         "--out-dir", str(out), "--work-dir", str(out / "work"), "--version", version,
         "--file-version", file_version, "--icon", str(arguments.icon),
         "--setup-guard", str(arguments.setup_guard),
         *[f"--define={name}={value}" for name, value in (defines or {}).items()]],
        env=environment or os.environ, capture_output=True, text=True)


def package(arguments, dist: pathlib.Path, out: pathlib.Path, version: str,
            file_version: str, environment: dict = None, defines: dict = None) -> pathlib.Path:
    """Runs installer/package.py; returns the installer it made."""
    result = run_package(arguments, dist, out, version, file_version, environment, defines)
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
        # Test-only builds of the current version.
        self.failing_move = self.test_build("failing-move", TAVOLINIX_TEST_FAIL_MOVE=FAULTY_MOVE)
        self.pause_marker = self.work / "paused-before-move"
        # Wine keeps no access lists: the read-back of the folder's list,
        # which the boot task and the recovery program wait for, is assumed.
        self.pausing = self.test_build("pausing", TAVOLINIX_TEST_PAUSE_BEFORE_MOVE=FAULTY_MOVE,
                                       TAVOLINIX_TEST_PAUSE_MARKER=self.prefix.windows(self.pause_marker),
                                       TAVOLINIX_TEST_ASSUME_LIST_READ_BACK="1")
        self.foreign_owner = self.test_build("foreign-owner", TAVOLINIX_TEST_FOLDER_OWNER=OTHER_USER_SID)
        self.shared_temp = self.test_build("shared-temp", TAVOLINIX_TEST_SHARED_TEMP="1")
        self.pausing_before_finish = self.test_build(
            "pausing-before-finish",
            TAVOLINIX_TEST_PAUSE_BEFORE_FINISH=self.prefix.windows(self.work / "paused-before-finish"))
        self.no_temp_programs = self.test_build("no-temp-programs",
                                                TAVOLINIX_TEST_REFUSE_TEMP_PROGRAMS="1")

    def test_build(self, name: str, **defines) -> pathlib.Path:
        return package(self.arguments, self.dist, self.work / name, self.arguments.version,
                       self.arguments.file_version, defines=defines)

    # -- helpers -----------------------------------------------------------
    def install(self, installer: pathlib.Path, switches: list, timeout: float = 120) -> int:
        return self.prefix.run([installer, *switches], timeout=timeout, log=self.work / "wine.log")

    def start_install(self, installer: pathlib.Path, switches: list):
        return self.prefix.start([installer, *switches], log=self.work / "wine.log")

    def wait_for_log(self, text: str, process, after: int = 0, seconds: float = 120) -> None:
        """Waits until the install log shows `text` past its first `after` characters."""
        deadline = time.monotonic() + seconds
        while text not in self.checks.install_log()[after:]:
            self.expect(process.poll() is None, f"the installer ended ({process.poll()}) before "
                                                f"the log showed {text!r}")
            self.expect(time.monotonic() < deadline, f"the log did not show {text!r}")
            time.sleep(0.1)

    def kill_paused_upgrade(self) -> None:
        """Runs the pausing build over the installed one and kills it where
        it waits, part-way through its commit."""
        self.pause_marker.unlink(missing_ok=True)
        upgrade = self.start_install(self.pausing, ["/S"])
        deadline = time.monotonic() + 120
        while not self.pause_marker.exists():
            self.expect(upgrade.poll() is None, f"the pausing upgrade ended ({upgrade.poll()})")
            self.expect(time.monotonic() < deadline, "the pausing upgrade never reached its pause")
            time.sleep(0.1)
        upgrade.kill()
        upgrade.wait()

    def recovery_command(self, folder: str) -> list:
        """The boot task's command, from the definition the installer keeps."""
        run_dir = self.prefix.unix(folder) / ".setup"
        definition = ElementTree.fromstring((run_dir / "recovery-task.xml").read_bytes().decode("utf-16"))
        namespace = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
        self.expect(definition.find("t:Triggers/t:BootTrigger", namespace) is not None
                    and definition.findtext("t:Principals/t:Principal/t:UserId", None, namespace)
                    == "S-1-5-18", "the task does not run as SYSTEM at system start")
        command = definition.findtext("t:Actions/t:Exec/t:Command", None, namespace)
        # Pieces, as NSIS takes _?= only unquoted (see CUSTOM_DIR_SWITCH).
        arguments = definition.findtext("t:Actions/t:Exec/t:Arguments", None, namespace).split(" ")
        return [command, *arguments]

    def run_recovery(self, folder: str) -> int:
        return self.prefix.run(self.recovery_command(folder), log=self.work / "wine.log")

    def recover(self, folder: str, what: str) -> None:
        """Runs a recovery that must put the install back, and waits for the
        copy that deletes the recovery program once it has ended: the run's
        folder goes last, a moment after the exit code arrives."""
        self.expect_code(self.run_recovery(folder), 0, what)
        run_dir = self.prefix.unix(folder) / ".setup"
        self.expect(self.prefix.wait_for_file_gone(run_dir, 120), f"{run_dir} is still there")

    def log_since(self, start: int) -> str:
        return self.checks.install_log()[start:]

    def quiet_uninstall(self) -> int:
        """Runs the entry's QuietUninstallString; returns the uninstaller's full exit code."""
        output = self.work / "quiet-uninstall.log"
        output.unlink(missing_ok=True)
        code = self.prefix.run([self.arguments.run_quiet_uninstall], timeout=120, log=output)
        printed = re.search(r"^exit code (\d+)\r?$", output.read_text(errors="replace"), re.MULTILINE)
        return int(printed.group(1)) if printed else code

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
        release = self.make_release_dist(stop_at="libraries")
        self.expect(package_kind(release) == "demo", "the demo bundle alone must make a demo")
        release = self.make_release_dist(stop_at="bundle")
        self.expect(package_kind(release) == "demo", "the exe's compiled-in stand-in must make a demo")
        release = self.make_release_dist()
        self.expect(package_kind(release) == "release", "a dist/ without stand-ins must make a release")

    def make_release_dist(self, stop_at: str = "") -> pathlib.Path:
        """dist/ with its stand-ins replaced, up to the one named: the
        libraries, then the bundle, then the executable."""
        release = self.work / "release-dist"
        shutil.rmtree(release, ignore_errors=True)
        shutil.copytree(self.dist, release)
        for library in release.glob("*.dll"):
            shutil.copyfile(self.arguments.run_quiet_uninstall, library)  # any unmarked PE
        if stop_at == "libraries":
            return release
        (release / "data" / "app.so").write_bytes(b"\x7fELF application library\n")
        if stop_at == "bundle":
            return release
        shutil.copyfile(self.arguments.run_quiet_uninstall, release / "Tavolinix.exe")
        return release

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
        """A newer build over an older one: dropped file gone, unlisted files quarantined, folder and options kept, one entry."""
        data_file = self.checks.make_app_data()
        self.expect_code(self.install(self.old, ["/S", "/AUTOSTART", *CUSTOM_DIR_SWITCH]), 0,
                         "install of the older build")
        dropped = self.prefix.unix(CUSTOM_DIR + "\\" + DROPPED_FILE)
        self.expect(dropped.exists(), "the older build's own file is missing")
        foreign = self.checks.put_foreign_file(CUSTOM_DIR)
        planted = self.prefix.unix(CUSTOM_DIR) / "data" / "version.dll"
        planted.write_bytes(b"MZ planted beside the app by someone\n")
        logged = len(self.checks.install_log())
        self.expect_code(self.install(self.current, ["/S"]), 0, "upgrade")
        self.expect(not dropped.exists(), "the file the new build dropped is still there")
        # The new files reach the disk before the journal names them, and all
        # of them again before the commit mark.
        log = self.log_since(logged)
        steps = ["Flushed the", "Wrote the journal", "Committing:", "files of " + CUSTOM_DIR +
                 " to the disk before the commit mark", "Wrote the commit mark"]
        found = [log.find(step) for step in steps]
        self.expect(-1 not in found and found == sorted(found),
                    f"the commit's steps are not logged in this order: {steps}:\n{log}")
        # Files the install did not put there go where no program loads them.
        quarantine = self.prefix.unix(CUSTOM_DIR) / ".setup" / "quarantine"
        kept = [quarantine / foreign.name, quarantine / "data" / planted.name]
        self.expect(not foreign.exists() and not planted.exists() and all(p.is_file() for p in kept),
                    f"not quarantined: {sorted(files_under(self.prefix.unix(CUSTOM_DIR)))}")
        self.expect(f"Quarantined {CUSTOM_DIR}\\data\\version.dll" in log,
                    f"the log does not name the quarantined file:\n{log}")
        self.checks.installed(self.dist, CUSTOM_DIR, self.arguments.version, demo=True, foreign=kept)
        self.checks.options(CUSTOM_DIR, desktop=False, autostart=True)
        self.checks.one_uninstall_entry()
        self.uninstall_and_check(CUSTOM_DIR, foreign=kept)
        self.expect(data_file.exists(), "the application's own data was removed")
        shutil.rmtree(self.prefix.unix(CUSTOM_DIR))

    def install_old_build(self) -> dict:
        """The older build with both options in the custom folder; returns its state."""
        self.expect_code(self.install(self.old, ["/S", "/DESKTOPSHORTCUT", "/AUTOSTART",
                                                 *CUSTOM_DIR_SWITCH]), 0, "install of the older build")
        self.expect(self.prefix.unix(CUSTOM_DIR + "\\" + DROPPED_FILE).exists(),
                    "the older build's own file is missing")
        return self.checks.install_state(CUSTOM_DIR)

    def upgrade_and_check(self) -> None:
        self.expect_code(self.install(self.current, ["/S"]), 0, "upgrade")
        self.checks.installed(self.dist, CUSTOM_DIR, self.arguments.version, demo=True)
        self.checks.options(CUSTOM_DIR, desktop=True, autostart=True)
        self.uninstall_and_check(CUSTOM_DIR)

    def case_failed_commit_rolls_back(self):
        """A move into place that fails puts the older build back exactly; the next upgrade works."""
        before = self.install_old_build()
        code = self.install(self.failing_move, ["/S"])
        self.expect_code(code, EXIT_WRITE_FAILED, "upgrade whose move of a file fails")
        self.checks.expect_state(before, CUSTOM_DIR, "after the failed upgrade")
        self.expect(not self.checks.recovery_task_registered(), "the recovery task was left registered")
        self.expect("Rolled back: the earlier install is as it was." in self.checks.install_log(),
                    "the log does not show the rollback")
        self.upgrade_and_check()

    def case_killed_upgrade_recovered_at_start(self):
        """An upgrade killed during its commit is put back by the task's command as registered."""
        before = self.install_old_build()
        self.kill_paused_upgrade()
        run_dir = self.prefix.unix(CUSTOM_DIR) / ".setup"
        self.expect((run_dir / "journal.txt").exists(), "the killed upgrade left no journal")
        self.expect(self.checks.recovery_task_registered(), "no recovery task was registered")
        self.recover(CUSTOM_DIR, "the recovery command")
        self.checks.expect_state(before, CUSTOM_DIR, "after the recovery")
        self.expect(not self.checks.recovery_task_registered(), "the recovery task is still registered")
        self.upgrade_and_check()

    def case_killed_upgrade_recovered_by_next_run(self):
        """The next upgrade after a killed one recovers first, then upgrades."""
        self.install_old_build()
        self.kill_paused_upgrade()
        self.upgrade_and_check()
        self.expect("was interrupted during its commit" in self.checks.install_log(),
                    "the log does not show the recovery")

    def case_log_folder_link(self):
        """A link in place of the log's folder: the log goes to a fresh folder, nothing to the link's target."""
        data = self.prefix.unix(DATA_FOLDER)
        logs = data / "logs"
        target = self.prefix.unix(r"C:\link target")
        suite_logs = data / "logs.suite"
        data.mkdir(parents=True, exist_ok=True)
        if logs.exists():
            logs.rename(suite_logs)
        target.mkdir()
        logs.symlink_to(target, target_is_directory=True)
        try:
            self.expect_code(self.install(self.current, ["/S"]), 0, "install with a link for the log's folder")
            self.uninstall_and_check(DEFAULT_DIR)
            # NOTE: Wine renames a Unix link's target, not the link: the
            # target may now be the set-aside folder. Neither has a file.
            written = [str(path) for folder in [target, *data.glob("logs.set-aside-*")]
                       for path in folder.rglob("*")]
            self.expect(not written, f"written through the link: {written}")
            fresh = [folder / "install.log" for folder in data.glob("logs-*")]
            self.expect(len(fresh) >= 1 and all(path.is_file() for path in fresh),
                        f"no log in a fresh folder: {sorted(p.name for p in data.iterdir())}")
            written = "".join(path.read_bytes().decode("utf-16") for path in fresh)
            self.expect("was a reparse point" in written and "set aside as" in written
                        and "uses the fresh folder" in written,
                        f"the log does not name the check and what it set aside:\n{written}")
        finally:
            logs.unlink(missing_ok=True)
            for folder in [target, *data.glob("logs.set-aside-*"), *data.glob("logs-*")]:
                shutil.rmtree(folder, ignore_errors=True)
            if suite_logs.exists():
                suite_logs.rename(logs)

    def case_log_hard_link(self):
        """A hard link in place of install.log: nothing is written to its other name."""
        log = self.prefix.unix(r"C:\ProgramData\Tavolinix\logs\install.log")
        log.parent.mkdir(parents=True, exist_ok=True)
        suite_log = log.with_name("install.log.suite")
        if log.exists():
            log.rename(suite_log)
        victim = self.prefix.unix(r"C:\victim.txt")
        victim.write_bytes(b"a file the installer must not write\n")
        os.link(victim, log)
        try:
            self.expect_code(self.install(self.current, ["/S"]), 0, "install with a hard-linked log")
            self.expect(victim.read_bytes() == b"a file the installer must not write\n",
                        "the installer wrote through the hard link")
            written = log.read_bytes().decode("utf-16")
            self.expect("more than one name (a hard link)" in written and "set aside as" in written,
                        f"the log does not name the check and what it set aside:\n{written}")
            self.uninstall_and_check(DEFAULT_DIR)
        finally:
            victim.unlink(missing_ok=True)
            for aside in log.parent.glob("install.log.set-aside-*"):
                aside.unlink()
            if suite_log.exists():
                log.unlink(missing_ok=True)
                suite_log.rename(log)

    def case_folder_gets_protected_list(self):
        """A folder at a drive root gets the Program Files list, nothing inherited, logged as SDDL."""
        logged = len(self.checks.install_log())
        self.install_and_check(CUSTOM_DIR_SWITCH, CUSTOM_DIR, desktop=False, autostart=False)
        log = self.log_since(logged)
        applied = re.search(r"Applied the protected list (\S+) to " + re.escape(CUSTOM_DIR)
                            + r" \(result (\d+)\)", log)
        self.expect(applied is not None, f"the log does not record the list applied:\n{log}")
        sddl, result = applied.groups()
        entries = set(re.findall(r"\([^)]*\)", sddl))
        self.expect(result == "0" and sddl.startswith("O:BAD:P(") and entries == PROTECTED_LIST,
                    f"applied {sddl} (result {result}), not the protected Program Files list")
        # Wine reads back no list: the production build registers no task.
        self.expect("does not read back" in log, f"the task was registered without the read-back:\n{log}")
        self.uninstall_and_check(CUSTOM_DIR)

    def case_folder_not_ours_refused(self):
        """An existing folder of another account, or with another program's files: exit 3, nothing changed."""
        folder = self.prefix.unix(CUSTOM_DIR)
        for installer, refusal in ((self.foreign_owner, f"owned by {OTHER_USER_SID}"),
                                   (self.current, "it is not an install of Tavolinix")):
            folder.mkdir()
            (folder / "theirs.txt").write_text("another program's file\n")
            try:
                before = self.checks.snapshot(CUSTOM_DIR)
                logged = len(self.checks.install_log())
                self.expect_code(self.install(installer, ["/S", *CUSTOM_DIR_SWITCH]),
                                 EXIT_BAD_FOLDER, f"install into a folder {refusal}")
                self.expect(self.checks.snapshot(CUSTOM_DIR) == before, "the refused folder was changed")
                self.expect(refusal in self.log_since(logged), f"the log does not say {refusal!r}")
                self.expect(self.prefix.registry_values(UNINSTALL_KEY, self.work) is None,
                            "an uninstall entry was written")
            finally:
                shutil.rmtree(folder, ignore_errors=True)

    def case_journal_line_outside_refused(self):
        """Journal lines with .., a drive or a device name: the recovery refuses them (exit 5), touches nothing outside."""
        before = self.install_old_build()
        self.kill_paused_upgrade()
        journal = self.prefix.unix(CUSTOM_DIR) / ".setup" / "journal.txt"
        original = journal.read_bytes()
        victim = self.prefix.unix(r"C:\victim.txt")
        victim.write_text("outside the install folder\n")
        # What a rollback of "A ..\victim.txt" would take out to.
        (self.prefix.unix(CUSTOM_DIR) / ".setup" / "staged").mkdir(exist_ok=True)
        try:
            for line in ("A ..\\victim.txt", "R C:\\victim.txt", "D NUL", "A data\\..\\..\\victim.txt"):
                logged = len(self.checks.install_log())
                journal.write_bytes((line + "\r\n").encode("utf-16-le") + original)
                self.expect_code(self.run_recovery(CUSTOM_DIR), EXIT_WRITE_FAILED,
                                 f"the recovery of a journal with {line!r}")
                self.expect(victim.read_text() == "outside the install folder\n",
                            f"{line!r}: the file outside the install folder was touched")
                self.expect("Refused the line" in self.log_since(logged), f"{line!r}: not logged")
            journal.write_bytes(original)
            self.recover(CUSTOM_DIR, "the recovery of the intact journal")
            self.checks.expect_state(before, CUSTOM_DIR, "after the recovery")
        finally:
            victim.unlink(missing_ok=True)
        self.upgrade_and_check()

    def case_unreadable_journal(self):
        """A journal held without sharing: the recovery exits 5 and keeps every set-aside file."""
        before = self.install_old_build()
        self.kill_paused_upgrade()
        run_dir = self.prefix.unix(CUSTOM_DIR) / ".setup"
        aside = sorted(files_under(run_dir / "aside"))
        self.expect(aside, "the killed upgrade set nothing aside")
        held_marker = self.work / "journal-held"
        held_marker.unlink(missing_ok=True)
        holder = self.prefix.start([self.arguments.hold_in_use, "exclusive",
                                    self.prefix.windows(run_dir / "journal.txt"),
                                    self.prefix.windows(held_marker)], log=self.work / "wine.log")
        try:
            self.expect(self.prefix.wait_for_file(held_marker, 120), "the journal was not held")
            self.expect_code(self.run_recovery(CUSTOM_DIR), EXIT_WRITE_FAILED,
                             "the recovery with an unreadable journal")
            self.expect(sorted(files_under(run_dir / "aside")) == aside,
                        "set-aside files were removed or moved")
        finally:
            self.checks.end(holder)
        self.recover(CUSTOM_DIR, "the recovery once the journal is free")
        self.checks.expect_state(before, CUSTOM_DIR, "after the recovery")
        self.upgrade_and_check()

    def case_uninstaller_without_temp_programs(self):
        """Where programs may not run from %TEMP%: a copy in the install folder removes the uninstaller; 3010; a reinstall keeps its files."""
        self.expect_code(self.install(self.no_temp_programs, ["/S"]), 0, "install")
        self.prefix.clear_pending_renames()
        self.expect_code(self.quiet_uninstall(), EXIT_RESTART_NEEDED, "uninstall")
        self.expect_only_copy_left_for_restart(DEFAULT_DIR)
        self.expect("deleted at the next restart" in self.checks.install_log(),
                    "the log does not say what is left for the restart")
        # Reinstalled before the restart: the restart must take none of its files.
        self.expect_code(self.install(self.current, ["/S"]), 0, "reinstall before the restart")
        self.expect_restart_takes_only_leftovers(DEFAULT_DIR)
        self.uninstall_and_check(DEFAULT_DIR)
        self.prefix.clear_pending_renames()

    def case_uninstaller_with_shared_temp(self):
        """SYSTEM's shared %TEMP%: no copy runs from it; a copy in the install folder removes the uninstaller; 3010."""
        self.expect_code(self.install(self.shared_temp, ["/S"]), 0, "install")
        self.prefix.clear_pending_renames()
        logged = len(self.checks.install_log())
        temp = self.checks.user_folder() / "Temp"
        before = set(temp.iterdir()) if temp.exists() else set()
        self.expect_code(self.quiet_uninstall(), EXIT_RESTART_NEEDED, "uninstall")
        self.expect_only_copy_left_for_restart(DEFAULT_DIR)
        log = self.log_since(logged)
        self.expect("is shared with other users: no copy of the uninstaller runs from it" in log
                    and "A copy in the temporary folder" not in log,
                    f"the log does not say that no copy ran from the temporary folder:\n{log}")
        copies = [path.name for path in (set(temp.iterdir()) if temp.exists() else set()) - before
                  if path.is_file()]
        self.expect(not copies, f"files in the temporary folder: {copies}")
        # What the restart would do.
        self.prefix.clear_pending_renames()
        shutil.rmtree(self.prefix.unix(DEFAULT_DIR))
        self.checks.nothing_installed(DEFAULT_DIR)

    def expect_only_copy_left_for_restart(self, folder: str) -> None:
        """The uninstaller's copy in the run's folder, under a name of its
        own, removed the uninstaller and is left for the restart with the
        folders."""
        uninstaller = self.prefix.unix(folder) / "Uninstall Tavolinix.exe"
        self.expect(self.prefix.wait_for_file_gone(uninstaller, 120), f"{uninstaller} is still there")
        left = sorted(files_under(self.prefix.unix(folder)))
        self.expect(len(left) == 1 and left[0].startswith(".setup\\.setup-trash-"),
                    f"left in {folder}: {left}")
        pending = self.prefix.pending_renames(self.work)
        for path in (f"{folder}\\{left[0]}", folder):
            self.expect(path.lower() in pending, f"{path} is not marked for the restart: {pending}")

    def case_restart_deletes_after_upgrade(self):
        """An upgrade ending 3010, then a killed upgrade: the restart takes only the first one's leftovers."""
        self.install_old_build()
        self.prefix.clear_pending_renames()
        paused = self.work / "paused-before-finish"
        paused.unlink(missing_ok=True)
        upgrade = self.start_install(self.pausing_before_finish, ["/S"])
        self.expect(self.prefix.wait_for_file(paused, 120), "the upgrade never reached its pause")
        aside = self.prefix.unix(CUSTOM_DIR) / ".setup" / "aside" / FAULTY_MOVE
        mapped = self.work / "aside-mapped"
        mapped.unlink(missing_ok=True)
        mapper = self.prefix.start([self.arguments.hold_in_use, "map", self.prefix.windows(aside),
                                    self.prefix.windows(mapped)], log=self.work / "wine.log")
        try:
            self.expect(self.prefix.wait_for_file(mapped, 120), f"{aside} was not mapped")
            logged = len(self.checks.install_log())
            paused.unlink()
            self.checks.wait_for_exit(upgrade, 120)
            self.expect(f"Finished with exit code {EXIT_RESTART_NEEDED}." in self.log_since(logged),
                        f"the upgrade did not end with {EXIT_RESTART_NEEDED}:\n{self.log_since(logged)}")
        finally:
            self.checks.end(upgrade)
            self.checks.end(mapper)
        self.kill_paused_upgrade()
        self.expect_restart_takes_only_leftovers(CUSTOM_DIR)
        self.upgrade_and_check()
        self.prefix.clear_pending_renames()

    def expect_restart_takes_only_leftovers(self, folder: str) -> None:
        """Every file of the install folder that a registered delete names is
        a leftover renamed for it."""
        inside = folder.lower() + "\\"
        named = [path for path in self.prefix.pending_renames(self.work)
                 if path.startswith(inside) and ".setup-trash-" not in path]
        taken = [path for path in named
                 if (found := self.prefix.unix_ignoring_case(path)) is not None and found.is_file()]
        self.expect(not taken, f"the restart would delete files of the install: {taken}")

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
            log = self.checks.install_log()
            self.expect("In use: C:\\Program Files\\Tavolinix\\" in log and "Retry 3 of 3" in log,
                        "the log does not name the held file and the retries")


            # Released once the log shows the first retry: the install goes on.
            logged = len(log)
            reinstall = self.start_install(self.current, ["/S"])
            self.wait_for_log("Retry 1 of 3", reinstall, after=logged)
            self.checks.end(refusing)
            self.expect_code(self.checks.wait_for_exit(reinstall, 120), 0,
                             "install once the held file is released")
            self.checks.installed(self.dist, DEFAULT_DIR, self.arguments.version, demo=True)
        finally:
            self.checks.end(refusing)

        app = self.checks.start_installed_app(DEFAULT_DIR, script=[])
        self.uninstall_and_check(DEFAULT_DIR)
        self.expect_code(self.checks.wait_for_exit(app, 30), 0, "the app closed by the uninstaller")

    def case_upgrade_with_watchdog(self):
        """An upgrade while the app and its watchdog run: the app is closed, the upgrade completes, nothing is restarted."""
        self.expect_code(self.install(self.old, ["/S"]), 0, "install of the older build")
        app = self.checks.start_installed_app(DEFAULT_DIR, script=["watched 120000", "snapshot"],
                                              until="snapshot")
        try:
            logged = len(self.checks.install_log())
            self.expect_code(self.install(self.current, ["/S"]), 0, "upgrade while the app and its watchdog run")
            self.expect_code(self.checks.wait_for_exit(app, 30), 0, "the app closed by the upgrade")
            # A restart would have begun before the installer closed the
            # watchdog, that is before the upgrade returned.
            left = self.prefix.running({"tavolinix.exe", "tavolinix watchdog.exe"})
            self.expect(not left, f"running after the upgrade: {left}")
            frames = {line["pid"] for line in map(json.loads, app.transcript.read_text().splitlines())
                      if line.get("t") == "frame"}
            self.expect(len(frames) == 1, f"first frames of {sorted(frames)}: the app was restarted")
            # The watchdog may leave by itself once its app has closed in an
            # orderly way, before the installer comes to close it.
            self.expect("Asking Tavolinix Watchdog.exe to stand down." in self.log_since(logged),
                        "the install log does not show the watchdog asked to stand down")
        finally:
            self.checks.end(app)
        self.checks.installed(self.dist, DEFAULT_DIR, self.arguments.version, demo=True)
        self.uninstall_and_check(DEFAULT_DIR)

    def case_signed(self):
        """With a certificate, the executable, the installer and its uninstaller verify; a release needs a timestamp."""
        signing = make_certificate(self.work / "signing")
        release = self.make_release_dist()
        environment = {**os.environ, **signing}
        environment.pop("TAVOLINIX_SIGN_TIMESTAMP_URL", None)
        refused = run_package(self.arguments, release, self.work / "release", self.arguments.version,
                              self.arguments.file_version, environment)
        self.expect(refused.returncode != 0 and "TAVOLINIX_SIGN_TIMESTAMP_URL" in refused.stderr,
                    f"a release signed without a timestamp was not refused:\n{refused.stderr}")
        refused = run_package(self.arguments, release, self.work / "release", self.arguments.version,
                              self.arguments.file_version,
                              defines={"TAVOLINIX_TEST_FAIL_MOVE": "Tavolinix.exe"})
        self.expect(refused.returncode != 0 and "TAVOLINIX_TEST_FAIL_MOVE" in refused.stderr,
                    f"a release with a test-only define was not refused:\n{refused.stderr}")
        self.expect(not list((self.work / "release").glob("*.exe")), "a refused release was written")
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

    def wine_log_size(self) -> int:
        wine_log = self.work / "wine.log"
        return wine_log.stat().st_size if wine_log.exists() else 0

    def print_logs_of_case(self, logged: int, wine_logged: int, most: int = 40) -> None:
        """The last `most` lines that a failed case added to the install log
        and to Wine's output: the only account of a run that CI keeps."""
        wine_log = self.work / "wine.log"
        wine_lines = wine_log.read_bytes()[wine_logged:].decode(errors="replace") if wine_log.exists() else ""
        for title, text in (("install log", self.log_since(logged)), ("Wine's output", wine_lines)):
            lines = text.splitlines()[-most:]
            print(f"      {title} of the case:\n" + "\n".join("        " + line for line in lines), flush=True)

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
                logged = len(self.checks.install_log())
                wine_logged = self.wine_log_size()
                try:
                    self.checks.nothing_installed(DEFAULT_DIR)
                    self.checks.nothing_installed(CUSTOM_DIR)
                    case()
                    print(f"PASS  {name}  ({time.monotonic() - case_started:.1f} s)", flush=True)
                except (Failure, subprocess.TimeoutExpired) as failure:
                    failed += 1
                    print(f"FAIL  {name}  ({time.monotonic() - case_started:.1f} s)\n      {failure}",
                          flush=True)
                    self.print_logs_of_case(logged, wine_logged)
                    self.checks.clean_up(DEFAULT_DIR, CUSTOM_DIR)
                except Exception:
                    failed += 1
                    print(f"FAIL  {name}\n{traceback.format_exc()}", flush=True)
                    self.print_logs_of_case(logged, wine_logged)
                    self.checks.clean_up(DEFAULT_DIR, CUSTOM_DIR)
        finally:
            self.prefix.stop()
        written = self.checks.written_outside_prefix(outside_before)
        if written:
            failed += 1
            print("FAIL  nothing written outside the prefix\n      " + "\n      ".join(written))
        else:
            print("PASS  nothing written outside the prefix")
        return summary(self.figures, failed)


if __name__ == "__main__":
    run_suite(lambda: Suite(parse_arguments()))
