"""What an install leaves in the prefix, and the checks of it: files, the
uninstall entry, shortcuts, the start-up entry, and the installed app itself
started through the engine stand-in's script."""
import filecmp
import json
import os
import pathlib
import shutil
import subprocess
import time

from .shortcut import read_shortcut

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavolinix"
UNINSTALL_PARENT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
WER_DUMPS_KEY = r"HKLM\Software\Microsoft\Windows\Windows Error Reporting\LocalDumps\Tavolinix.exe"
INSTALL_LOG = r"C:\ProgramData\Tavolinix\logs\install.log"
# The run's own folder inside the install folder (staged, set-aside files,
# journal, recovery program) and the task that recovers an interrupted commit.
RUN_DIR = ".setup"
RECOVERY_TASK = "Tavolinix recovery of an interrupted upgrade"
START_MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tavolinix.lnk"
DESKTOP = r"C:\users\Public\Desktop\Tavolinix.lnk"
UNINSTALLER = "Uninstall Tavolinix.exe"
FILE_LIST = "installed-files.txt"
# Where Wine would put menu entries and desktop files of a real user.
OUTSIDE_PLACES = (".local/share/applications", ".config/menus", ".local/share/desktop-directories",
                  ".local/share/icons", "Desktop")


class Failure(Exception):
    pass


def expect(condition: bool, message: str) -> None:
    if not condition:
        raise Failure(message)


def files_under(folder: pathlib.Path) -> set:
    return {str(path.relative_to(folder)).replace("/", "\\")
            for path in folder.rglob("*") if path.is_file()}


class InstallChecks:
    def __init__(self, prefix, work: pathlib.Path):
        self.prefix = prefix
        self.work = work
        self.start_menu_shortcut = START_MENU
        self.desktop_shortcut = DESKTOP

    # -- state of an install -------------------------------------------------
    def installed(self, dist: pathlib.Path, folder: str, version: str, demo: bool,
                  foreign: list = ()) -> None:
        """Every dist/ file present and identical, the list naming exactly
        them, the uninstall entry as Apps & features reads it."""
        root = self.prefix.unix(folder)
        expect(root.is_dir(), f"{folder} was not made")
        shipped = files_under(dist)
        found = files_under(root)
        extra = found - shipped - {UNINSTALLER, FILE_LIST} - {
            str(path.relative_to(root)).replace("/", "\\") for path in foreign}
        expect(not extra, f"unexpected files in {folder}: {sorted(extra)}")
        missing = shipped - found
        expect(not missing, f"files missing from {folder}: {sorted(missing)}")
        for name in shipped:
            expect(filecmp.cmp(dist / name.replace("\\", "/"), root / name.replace("\\", "/"),
                               shallow=False), f"{name} differs from dist/")
        listed = (root / FILE_LIST).read_bytes().decode("utf-16-le").split("\r\n")
        expect(set(filter(None, listed)) == shipped, f"{FILE_LIST} does not list exactly dist/")

        entry = self.prefix.registry_values(UNINSTALL_KEY, self.work)
        expect(entry is not None, "no uninstall entry")
        uninstaller = f"{folder}\\{UNINSTALLER}"
        wanted = {
            "DisplayName": "Tavolinix (demo)" if demo else "Tavolinix",
            "DisplayVersion": version,
            "Publisher": "Tavolinix",
            "DisplayIcon": f"{folder}\\Tavolinix.exe,0",
            "InstallLocation": folder,
            "UninstallString": f'"{uninstaller}" _?={folder}',
            "QuietUninstallString": f'"{uninstaller}" /S _?={folder}',
            "NoModify": 1,
            "NoRepair": 1,
        }
        for name, value in wanted.items():
            expect(entry.get(name) == value, f"uninstall entry {name}: {entry.get(name)!r}, "
                                             f"expected {value!r}")
        size_kb = sum((dist / n.replace("\\", "/")).stat().st_size for n in shipped) / 1024
        expect(abs(entry.get("EstimatedSize", 0) - size_kb) <= 1,
               f"EstimatedSize {entry.get('EstimatedSize')} for {size_kb:.0f} KiB")
        self.expect_shortcut(START_MENU, folder)
        # Only quarantined files may keep the run's folder.
        left = {str(path.relative_to(root / RUN_DIR)) for path in (root / RUN_DIR).glob("*")}
        expect(left <= {"quarantine"}, f"{folder}\\{RUN_DIR} was left behind: {sorted(left)}")
        expect(not self.recovery_task_registered(), "the recovery task was left registered")
        dumps = self.prefix.registry_values(WER_DUMPS_KEY, self.work)
        # The literal variable, expanded by WER for the user whose app crashed.
        wanted_dumps = {"DumpFolder": ("expand", r"%LOCALAPPDATA%\Tavolinix\crashes\wer"),
                        "DumpCount": 5, "DumpType": 1}
        expect(dumps == wanted_dumps, f"crash dump registration: {dumps}")

    def expect_shortcut(self, shortcut: str, folder: str) -> None:
        path = self.prefix.unix(shortcut)
        expect(path.exists(), f"no shortcut {shortcut}")
        link = read_shortcut(path)
        expect(link["target"] == f"{folder}\\Tavolinix.exe", f"{shortcut} points at {link['target']}")
        expect(link["working_dir"] == folder, f"{shortcut} works in {link['working_dir']}")

    def options(self, folder: str, desktop: bool, autostart: bool) -> None:
        if desktop:
            self.expect_shortcut(DESKTOP, folder)
        else:
            expect(not self.prefix.unix(DESKTOP).exists(), "a desktop shortcut nobody asked for")
        run = self.prefix.registry_values(RUN_KEY, self.work) or {}
        if autostart:
            expect(run.get("Tavolinix") == f'"{folder}\\Tavolinix.exe"',
                   f"start-up entry: {run.get('Tavolinix')!r}")
        else:
            expect("Tavolinix" not in run, "a start-up entry nobody asked for")

    def one_uninstall_entry(self) -> None:
        exported = self.work / "uninstall.reg"
        self.prefix.run(["reg", "export", UNINSTALL_PARENT, self.prefix.windows(exported),
                         "/reg:64", "/y"])
        text = exported.read_bytes().decode("utf-16")
        entries = [block for block in text.split("\r\n\r\n") if '"DisplayName"="Tavolinix' in block]
        expect(len(entries) == 1, f"{len(entries)} uninstall entries of Tavolinix")

    def nothing_installed(self, folder: str, foreign: list = ()) -> None:
        """No file, shortcut, start-up entry or registry value of ours; only
        the foreign files (and their folder) remain."""
        root = self.prefix.unix(folder)
        # NOTE: Wine refuses to rename a running program's file, so the
        # uninstaller's copy in the temporary folder removes the uninstaller and
        # then the folder, a moment after the exit code arrives (on Windows the
        # uninstaller moves itself out and the folder is gone when it returns).
        # Wait for what the copy leaves last, not for its first step.
        kept = {str(path.relative_to(root)).replace("/", "\\") for path in foreign}
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and (
                (root.exists() and not foreign) or (root / UNINSTALLER).exists()):
            time.sleep(0.1)
        left = files_under(root) if root.exists() else set()
        expect(left == kept, f"left in {folder}: {sorted(left - kept)}; missing: {sorted(kept - left)}")
        if not foreign:
            expect(not root.exists(), f"{folder} is still there")
        for shortcut in (START_MENU, DESKTOP):
            expect(not self.prefix.unix(shortcut).exists(), f"{shortcut} is still there")
        expect(self.prefix.registry_values(UNINSTALL_KEY, self.work) is None,
               "the uninstall entry is still there")
        run = self.prefix.registry_values(RUN_KEY, self.work) or {}
        expect("Tavolinix" not in run, "the start-up entry is still there")
        expect(self.prefix.registry_values(WER_DUMPS_KEY, self.work) is None,
               "the crash dump registration is still there")
        expect(not self.recovery_task_registered(), "the recovery task is still registered")

    def recovery_task_registered(self) -> bool:
        return (self.prefix.path / "drive_c" / "windows" / "system32" / "tasks" / RECOVERY_TASK).exists()

    def install_log(self) -> str:
        path = self.prefix.unix(INSTALL_LOG)
        return path.read_bytes().decode("utf-16") if path.exists() else ""

    def install_state(self, folder: str) -> dict:
        """Everything an install is: its files byte for byte (the dropped one
        and the list among them), the uninstall entry, the start-up entry and
        the shortcuts."""
        run = self.prefix.registry_values(RUN_KEY, self.work) or {}
        return {
            "files": self.snapshot(folder),
            "entry": self.prefix.registry_values(UNINSTALL_KEY, self.work),
            "autostart": run.get("Tavolinix"),
            "shortcuts": {name: path.read_bytes() if path.exists() else None
                          for name, path in ((name, self.prefix.unix(name))
                                             for name in (START_MENU, DESKTOP))},
        }

    def expect_state(self, before: dict, folder: str, what: str) -> None:
        after = self.install_state(folder)
        for part in before:
            if part == "files":
                changed = sorted(set(before["files"]) ^ set(after["files"])) + sorted(
                    name for name in before["files"]
                    if name in after["files"] and before["files"][name] != after["files"][name])
                expect(not changed, f"{what}: files changed: {changed}")
            else:
                expect(after[part] == before[part], f"{what}: {part} changed: {before[part]!r} "
                                                    f"became {after[part]!r}")

    def snapshot(self, folder: str) -> dict:
        root = self.prefix.unix(folder)
        return {name: (path.stat().st_size, path.stat().st_mtime_ns, path.read_bytes())
                for name, path in ((str(p.relative_to(root)), p) for p in root.rglob("*"))
                if path.is_file()} if root.exists() else {}

    # -- fixtures --------------------------------------------------------------
    def user_folder(self) -> pathlib.Path:
        users = self.prefix.path / "drive_c" / "users"
        return next(p for p in users.iterdir() if p.name not in ("Public", "Default") and p.is_dir())

    def make_app_data(self) -> pathlib.Path:
        """The application's own data under the user's profile."""
        data = self.user_folder() / "AppData" / "Local" / "firebase-heartbeat" / "heartbeat.json"
        data.parent.mkdir(parents=True, exist_ok=True)
        data.write_text('{"kept": true}\n')
        return data

    def put_foreign_file(self, folder: str) -> pathlib.Path:
        path = self.prefix.unix(folder) / "till-notes.txt"
        path.write_text("put here by the restaurant's IT\n")
        return path

    # -- the installed app -------------------------------------------------------
    def start_installed_app(self, folder: str, script: list, working_dir: str = None,
                            until: str = "frame"):
        """Starts the installed Tavolinix.exe with a stand-in script; returns
        once the transcript shows a line of type `until` (its first frame)."""
        run_dir = self.work / "app"
        run_dir.mkdir(exist_ok=True)
        script_file = run_dir / "script.txt"
        transcript = run_dir / f"transcript-{time.monotonic_ns()}.jsonl"
        script_file.write_text("\n".join(script) + "\n")
        environment = {**self.prefix.environment,
                       "TAVOLINIX_STANDIN_SCRIPT": self.prefix.windows(script_file),
                       "TAVOLINIX_STANDIN_TRANSCRIPT": self.prefix.windows(transcript)}
        cwd = self.prefix.unix(working_dir or folder)
        app = self.prefix.start([f"{folder}\\Tavolinix.exe"], cwd=cwd,
                                log=run_dir / "app.log", environment=environment)
        app.transcript = transcript
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if transcript.exists() and any(json.loads(line).get("t") == until
                                           for line in transcript.read_text().splitlines()
                                           if line.strip()):
                return app
            if app.poll() is not None:
                break
            time.sleep(0.1)
        self.end(app)
        raise Failure(f"the installed app wrote no {until} line (exit {app.poll()})")

    def app_starts_from_shortcut(self, shortcut: str) -> None:
        """Starts the shortcut's target in its working folder; the app must
        reach its first frame and exit 0 when its script closes it."""
        link = read_shortcut(self.prefix.unix(shortcut))
        folder = link["target"].rsplit("\\", 1)[0]
        app = self.start_installed_app(folder, ["close"], working_dir=link["working_dir"])
        code = self.wait_for_exit(app, 30)
        expect(code == 0, f"the app started from {shortcut} exited {code}")

    @staticmethod
    def wait_for_exit(app, seconds: float) -> int:
        try:
            return app.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            InstallChecks.end(app)
            raise Failure(f"the app did not exit within {seconds} s")

    @staticmethod
    def end(app) -> None:
        if app.poll() is None:
            app.kill()
            app.wait()

    # -- outside the prefix -----------------------------------------------------
    def outside_prefix_state(self) -> set:
        real_home = pathlib.Path(os.path.expanduser("~"))
        return {str(path) for place in OUTSIDE_PLACES for path in (real_home / place).rglob("*")}

    def written_outside_prefix(self, before: set) -> list:
        """Files Wine wrote where a desktop session would see them: anything
        in the redirected HOME, and new files in the real user's menu and
        desktop folders."""
        written = [str(path) for path in self.prefix.home.rglob("*") if path.is_file()]
        written += sorted(self.outside_prefix_state() - before)
        return written

    def clean_up(self, *folders: str) -> None:
        """After a failed case: back to nothing installed, by force."""
        self.prefix.run(["reg", "delete", UNINSTALL_KEY, "/f", "/reg:64"])
        self.prefix.run(["reg", "delete", RUN_KEY, "/v", "Tavolinix", "/f", "/reg:64"])
        self.prefix.run(["reg", "delete", WER_DUMPS_KEY, "/f", "/reg:64"])
        self.prefix.run(["schtasks", "/delete", "/tn", RECOVERY_TASK, "/f"])
        for path in [*folders, START_MENU, DESKTOP]:
            unix = self.prefix.unix(path)
            if unix.is_dir():
                shutil.rmtree(unix, ignore_errors=True)
            else:
                unix.unlink(missing_ok=True)
