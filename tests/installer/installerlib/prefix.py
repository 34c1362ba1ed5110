"""A fresh Wine prefix of the installer tests' own, with its own wineserver
and its own Xvfb: its virtual desktop takes no X focus from the other tests'.

Wine's menu builder is off (so no desktop entry or menu file is written for
the shortcuts), and HOME and the XDG folders point into the test's work
folder: whatever Wine would write outside its prefix lands there, where the
tests can see it.
"""
import os
import pathlib
import re
import shutil
import subprocess
import time

ROOT = pathlib.Path(__file__).resolve().parents[3]
SESSION_MANAGER_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager"


class WinePrefix:
    def __init__(self, work: pathlib.Path):
        self.path = work / "wineprefix"
        self.home = work / "home"
        self.xvfb = None
        self.environment = dict(os.environ)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DESKTOP_DIR"):
            self.environment.pop(name, None)
        self.environment.update({
            "WINEPREFIX": str(self.path),
            "HOME": str(self.home),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            # NOTE: Wine converts arguments from the Unix locale's charset; under
            # the C locale a non-ASCII /D= would not reach the installer.
            "LC_ALL": "C.UTF-8",
        })

    def start_display(self) -> None:
        """Starts a private Xvfb as large as the prefix's virtual desktop; it
        picks a free display itself (-displayfd)."""
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "3840x2160x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.environment["DISPLAY"] = f":{number}"

    def create(self) -> None:
        """Makes the prefix anew (the project's prefix settings: virtual
        desktop, no audio, no crash dialog) and starts its wineserver."""
        self.start_display()
        shutil.rmtree(self.path, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)
        self.home.mkdir(parents=True)
        script = (f'source "{ROOT}/scripts/lib/wine-env.sh"; '
                  f'source "{ROOT}/scripts/lib/wine-prefix.sh"; tavolinix_ensure_prefix')
        subprocess.run(["bash", "-c", script], env=self.environment, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run(["wineserver", "-p"], env=self.environment, check=True, timeout=60)
        # The first Wine process starts the prefix's services, which inherit its
        # streams: started here with them closed, they hold no pipe of ours.
        self.run(["cmd", "/c", "exit"], timeout=120)

    def stop(self) -> None:
        subprocess.run(["wineserver", "-k"], env=self.environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
            self.xvfb = None

    def run(self, command: list, timeout: float = 120, cwd=None, log=None,
            environment: dict = None) -> int:
        """Runs `wine command...` and returns its exit code."""
        with open(log or os.devnull, "ab") as output:
            return subprocess.run(["wine", *[str(part) for part in command]],
                                  env=environment or self.environment, cwd=cwd,
                                  stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def start(self, command: list, cwd=None, log=None, environment: dict = None):
        with open(log or os.devnull, "ab") as output:
            return subprocess.Popen(["wine", *[str(part) for part in command]],
                                    env=environment or self.environment, cwd=cwd,
                                    stdin=subprocess.DEVNULL, stdout=output,
                                    stderr=subprocess.STDOUT, start_new_session=True)

    def unix(self, windows_path: str) -> pathlib.Path:
        """Maps C:\\... and Z:\\... to the Unix file system."""
        drive, rest = windows_path[0].lower(), windows_path[3:].replace("\\", "/")
        base = self.path / "drive_c" if drive == "c" else pathlib.Path("/")
        return base / rest

    def unix_ignoring_case(self, windows_path: str):
        """Maps a path as Windows reads it, whatever the case of its letters
        (the registry's pending renames are kept lower-case here); None when
        nothing is there."""
        found = self.unix(windows_path[:3])
        for part in windows_path[3:].split("\\"):
            if not part:
                continue
            matches = [child for child in found.iterdir() if child.name.lower() == part.lower()] \
                if found.is_dir() else []
            if not matches:
                return None
            found = matches[0]
        return found

    @staticmethod
    def windows(path: pathlib.Path) -> str:
        return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")

    def registry_values(self, key: str, work: pathlib.Path):
        """Returns the values of a 64-bit registry key as {name: str or int},
        or None when the key does not exist."""
        exported = work / "export.reg"
        exported.unlink(missing_ok=True)
        code = self.run(["reg", "export", key, self.windows(exported), "/reg:64", "/y"])
        if code != 0 or not exported.exists():
            return None
        return parse_reg_export(exported.read_bytes().decode("utf-16"))

    def pending_renames(self, work: pathlib.Path) -> list:
        """The paths marked for deletion or renaming at the next restart,
        lower-case, without their \\??\\ prefix or a final backslash."""
        exported = work / "session-manager.reg"
        exported.unlink(missing_ok=True)
        self.run(["reg", "export", SESSION_MANAGER_KEY, self.windows(exported), "/y"])
        text = re.sub(r"\\\r?\n\s*", "", exported.read_bytes().decode("utf-16"))
        found = re.search(r'^"PendingFileRenameOperations"=hex\(7\):(.*)$', text, re.MULTILINE)
        if not found:
            return []
        data = bytes(int(byte, 16) for byte in found.group(1).split(",") if byte.strip())
        return [entry.removeprefix("\\??\\").rstrip("\\").lower()
                for entry in data.decode("utf-16-le").split("\0") if entry]

    def clear_pending_renames(self) -> None:
        self.run(["reg", "delete", SESSION_MANAGER_KEY, "/v", "PendingFileRenameOperations", "/f"])

    def running(self, program_names: set) -> list:
        """Returns the command lines of this prefix's live processes that run
        one of `program_names` (lower-case file names)."""
        found = []
        for entry in (name for name in os.listdir("/proc") if name.isdigit()):
            try:
                environ = pathlib.Path(f"/proc/{entry}/environ").read_bytes().split(b"\0")
                command = pathlib.Path(f"/proc/{entry}/cmdline").read_bytes().replace(b"\0", b" ")
            except OSError:
                continue  # gone, or not ours to read
            prefix = next((v[len(b"WINEPREFIX="):] for v in environ if v.startswith(b"WINEPREFIX=")), b"")
            text = command.decode("utf-8", "replace").strip()
            lowered = text.lower().replace("\\", "/")
            if prefix.decode("utf-8", "replace") == str(self.path) and any(
                    f"/{name}" in lowered for name in program_names):
                found.append(text)
        return found

    def wait_for_file(self, path: pathlib.Path, seconds: float) -> bool:
        deadline = time.monotonic() + seconds
        while not path.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        return path.exists()

    def wait_for_file_gone(self, path: pathlib.Path, seconds: float) -> bool:
        deadline = time.monotonic() + seconds
        while path.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        return not path.exists()


def parse_reg_export(text: str) -> dict:
    """Reads the values of the first key of a .reg export (strings and
    dwords; enough for the entries the installer writes)."""
    values = {}
    # Long hex values go on over lines that end in a backslash.
    text = re.sub(r"\\\r?\n\s*", "", text)
    for line in text.splitlines()[2:]:
        if line.startswith("["):
            if values:
                break
            continue
        if not line.startswith('"') or '"=' not in line:
            continue
        name, _, raw = line[1:].partition('"=')
        if raw.startswith("dword:"):
            values[name] = int(raw[6:], 16)
        elif raw.startswith("hex(2):"):
            # REG_EXPAND_SZ: UTF-16LE bytes, NUL-terminated.
            data = bytes(int(byte, 16) for byte in raw[7:].replace("\\", "").split(",") if byte.strip())
            values[name] = ("expand", data.decode("utf-16-le").rstrip("\0"))
        elif raw.startswith('"'):
            values[name] = raw[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return values
