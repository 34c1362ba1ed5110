"""Starting Windows programs under the project's Wine prefix, timing them from
the launcher's side, and reading a Wine process's CPU time from Linux.

The environment follows scripts/lib/wine-env.sh; scripts/bench has exported
DISPLAY and WINEPREFIX and keeps one wineserver running for the whole run.
"""
import getpass
import os
import pathlib
import shutil
import signal
import subprocess
import threading
import time


class BenchError(Exception):
    """A run that did not measure what it meant to (no frame, wrong exit code)."""


def environment(extra: dict) -> dict:
    """Returns the environment for one Wine process: ours plus `extra`."""
    env = dict(os.environ)
    env.setdefault("WINEARCH", "win64")
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    # Variables the caller does not set for this run must not leak in from
    # the shell (a script left in the environment would change what runs).
    for name in ("TAVOLINIX_STANDIN_SCRIPT", "TAVOLINIX_STANDIN_TRANSCRIPT", "TAVOLINIX_BENCH_RESULT"):
        env.pop(name, None)
    env.update(extra)
    return env


def windows_path(path: pathlib.Path) -> str:
    """Returns `path` as a Windows program sees it (a new prefix maps Z: to /)."""
    drive_z = pathlib.Path(os.environ["WINEPREFIX"]) / "dosdevices" / "z:"
    if os.readlink(drive_z) != "/":
        raise BenchError(f"{drive_z} does not map the Unix root")
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def user_state_folder() -> pathlib.Path:
    """Returns %LOCALAPPDATA%\\Tavolinix of the prefix's user (Wine names the
    user after the Unix one): the log and the crash dumps every instance
    shares."""
    local = pathlib.Path(os.environ["WINEPREFIX"]) / "drive_c" / "users" / getpass.getuser() / "AppData" / "Local"
    if not local.is_dir():
        raise BenchError(f"no local application data folder at {local}")
    return local / "Tavolinix"


def clean_user_state() -> None:
    """Removes what an earlier run left for the next: the log (its size decides
    a rotation) and the crash dumps (pruned at each start)."""
    shutil.rmtree(user_state_folder(), ignore_errors=True)


def epoch_ms() -> float:
    """Returns the system clock in milliseconds since 1970, as `epochMs` is."""
    return time.time_ns() / 1e6


class Launch:
    """One Windows program started with `wine`, with the launcher's start time."""

    def __init__(self, program: pathlib.Path, arguments: list, extra_env: dict):
        env = environment(extra_env)
        self.name = program.name
        self.exited_ms = None
        # Taken right before the start: every figure counts from here.
        self.started_ms = epoch_ms()
        self.process = subprocess.Popen(
            ["wine", str(program), *arguments], env=env, cwd=program.parent,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @property
    def pid(self) -> int:
        return self.process.pid

    def running(self) -> bool:
        return self.process.poll() is None

    def wait_for_exit(self, timeout_s: float) -> int:
        """Returns the exit code and sets `exited_ms`; ends the process and
        raises when it outlasts `timeout_s`.

        NOTE: Popen.wait with a timeout polls with sleeps of up to 50 ms, which
        would swamp a launch of 50 ms. This waits in waitpid, and a timer ends
        the process if it hangs.
        """
        expired = threading.Event()

        def expire():
            expired.set()
            self.kill_now()

        timer = threading.Timer(timeout_s, expire)
        timer.start()
        try:
            code = self.process.wait()
        finally:
            timer.cancel()
        self.exited_ms = epoch_ms()
        if expired.is_set():
            raise BenchError(f"{self.name} (pid {self.pid}) did not exit within {timeout_s} s")
        return code

    def expect_exit(self, code: int, timeout_s: float) -> None:
        """Waits for the exit; raises unless it ends with `code`."""
        actual = self.wait_for_exit(timeout_s)
        if actual != code:
            raise BenchError(f"{self.name} exited with {actual}, not {code}")

    def kill_now(self) -> None:
        """Sends SIGKILL to this process (only this one, by its pid) if it still runs."""
        if self.process.poll() is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # ended meanwhile

    def kill(self) -> None:
        """Ends this process if it still runs and reaps it."""
        self.kill_now()
        self.process.wait()

    def command_line(self) -> str:
        """Returns the command line Linux shows for the process (Wine sets the Windows one)."""
        try:
            return pathlib.Path(f"/proc/{self.pid}/cmdline").read_bytes().replace(b"\0", b" ").decode()
        except OSError:
            return ""


def cpu_time_by_thread_ns(pid: int) -> dict:
    """Returns the CPU time (user + system) of each live thread of `pid`, in
    ns, by thread id.

    /proc/PID/stat counts whole clock ticks (10 ms), as coarse as the idle goal
    itself; each thread's schedstat counts nanoseconds. A thread that ends
    between two samples takes its time with it, so a caller compares the sets
    of threads too (`thread_ids`).
    """
    times = {}
    for task in thread_ids(pid):
        try:
            times[task] = int(pathlib.Path(f"/proc/{pid}/task/{task}/schedstat").read_text().split()[0])
        except (OSError, IndexError, ValueError):
            continue  # ended just now
    return times


def thread_ids(pid: int) -> set:
    """Returns the ids of the live threads of `pid`."""
    try:
        return set(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return set()


def processes_named(image_name: str) -> list:
    """Returns the pids of this prefix's Wine processes whose image is
    `image_name`, whoever started them. Wine shows a Windows program's
    command line as the process's, its image's path first and unquoted;
    only that first word counts, not an argument that names the image."""
    wanted = image_name.lower()
    prefix = f"WINEPREFIX={os.environ['WINEPREFIX']}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            image = pathlib.Path(f"/proc/{entry}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            if (image.replace("\\", "/").rsplit("/", 1)[-1].lower() == wanted
                    and prefix in pathlib.Path(f"/proc/{entry}/environ").read_bytes().split(b"\0")):
                found.append(int(entry))
        except OSError:
            continue  # ended just now, or not ours to read
    return found


def end_processes_named(image_name: str) -> None:
    """Sends SIGKILL to this prefix's processes of `image_name`, by their pids."""
    for pid in processes_named(image_name):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # ended meanwhile


class CompanionCpu:
    """The CPU time that the processes of one image name (a launch's
    watchdog) spend over an interval beside the launch.

    Such a process may start within the interval, and one of its threads may
    end: each thread's time is kept as last seen, and `sample` is called
    often, so that a thread that ends loses at most one polling interval's
    time. One already running when the interval starts counts only from
    there.
    """

    def __init__(self, image_name: str):
        self.image_name = image_name
        self.base = self._read()
        self.last = dict(self.base)

    def _read(self) -> dict:
        return {(pid, task): ns for pid in processes_named(self.image_name)
                for task, ns in cpu_time_by_thread_ns(pid).items()}

    def sample(self) -> float:
        """Reads the processes again; returns their time since the start (ms)."""
        self.last.update(self._read())
        return sum(ns - self.base.get(key, 0) for key, ns in self.last.items()) / 1e6
