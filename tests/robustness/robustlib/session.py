"""Starting Tavolinix.exe under Wine for a harness, and watching it: its
transcript, its exit, its output, and what it leaves behind.

Builds on the end-to-end runner's library (tests/e2e/e2elib): every process a
harness starts carries the harness run's token in its environment
(e2elib.wine.RUN_TOKEN_VARIABLE), by which its leftovers are found.
"""
import os
import pathlib
import shutil
import subprocess
import time

from e2elib import wine
from e2elib.transcript import Transcript

HOST_PROGRAM = "Tavolinix.exe"
CLOSE_WINDOW_PROGRAM = "close_window.exe"
LAUNCHER_PROGRAM = "start_as_shell.exe"
WATCHDOG_PROGRAM = "Tavolinix Watchdog.exe"
# A watchdog exits by itself once its instance has ended in an orderly way,
# a moment after the instance. One whose instance closed before the watchdog
# had taken it on waits 30 s for an instance to become ready (watchdog.cpp's
# kIdleSecondsBeforeExit), then exits: a leftover only when it stays longer.
WATCHDOG_EXIT_SECONDS = 45
# The stand-in's script command that waits (bounded) until a watchdog has
# taken the instance on.
WATCHED = "watched 120000"
# A script for an instance that a harness closes itself: a snapshot once a
# watchdog has taken the instance on. Closed after that, its watchdog leaves
# a moment after it; closed before, the watchdog waits out its idle time
# first, which is half a minute of every round spent waiting.
WATCHED_THEN_SNAPSHOT = [WATCHED, "snapshot"]
POLL_SECONDS = 0.05
# close_window.exe's exit code when no Tavolinix window exists.
CLOSE_WINDOW_NO_WINDOW = 1
STANDIN_VARIABLES = ("TAVOLINIX_STANDIN_SCRIPT", "TAVOLINIX_STANDIN_TRANSCRIPT",
                     "TAVOLINIX_STANDIN_DPI", "TAVOLINIX_STANDIN_FIRST_FRAME_DELAY_MS",
                     "TAVOLINIX_STANDIN_LINK_STALL_MS")
# Lines that always mean a fault: the host misused an engine handle, or the
# script did not run as written (so the harness did not test what it says).
FAULT_LINE_TYPES = ("misuse", "script-error")


class HarnessFailed(Exception):
    """The host did not behave as the harness expects; the text says how."""


class Deadline:
    """A point in time a wait must not pass: a hang guard, not a speed goal."""

    def __init__(self, seconds: float):
        self.end = time.monotonic() + seconds

    def left(self) -> float:
        return max(0.0, self.end - time.monotonic())

    def passed(self) -> bool:
        return time.monotonic() >= self.end


class Context:
    """What every harness of one run shares: the programs, the Wine
    environment, a folder for its files, and the token of its processes."""

    def __init__(self, dist: pathlib.Path, close_window: pathlib.Path, environment: dict,
                 work_dir: pathlib.Path, token: str, launcher: pathlib.Path = None):
        self.dist = dist
        self.close_window = close_window
        # start_as_shell.exe, for harnesses that start the host as the shell does.
        self.launcher = launcher
        self.environment = environment
        self.work_dir = work_dir
        self.token = token

    def process_environment(self) -> dict:
        """Returns the environment for a process of this run, with no stand-in
        settings inherited from the caller."""
        environment = {key: value for key, value in self.environment.items()
                       if key not in STANDIN_VARIABLES}
        environment[wine.RUN_TOKEN_VARIABLE] = self.token
        return environment


class HostProcess:
    """One started Tavolinix.exe with its own transcript, script and output."""

    def __init__(self, name: str, process: subprocess.Popen, transcript: Transcript,
                 log_path: pathlib.Path):
        # The system clock at the start, comparable with the lines' epochMs.
        self.started_epoch_ms = 0.0
        self.name = name
        self.process = process
        self.transcript = transcript
        self.log_path = log_path

    @classmethod
    def start(cls, context: Context, name: str, folder: pathlib.Path, script=None,
              dist: pathlib.Path = None, dpi: int = None, arguments=(),
              first_frame_delay_ms: int = None, launcher: pathlib.Path = None,
              link_stall_ms: int = None):
        """Starts `wine DIST/Tavolinix.exe ARGUMENTS...` without waiting.
        `script` (a list of lines) becomes the stand-in's script, None runs
        none; `dpi` is what the stand-in reports for every monitor (None: the
        real DPI); `first_frame_delay_ms` holds the first frame back, as a
        slow start would; `link_stall_ms` keeps each link's sender waiting
        that long after the link arrived, as an application slow to take
        one would; `launcher` (start_as_shell.exe) starts the host
        the way the shell does, without standard handles, and its output
        (see launched_exit_code) is what the log file holds."""
        folder.mkdir(parents=True, exist_ok=True)
        environment = context.process_environment()
        if first_frame_delay_ms is not None:
            environment["TAVOLINIX_STANDIN_FIRST_FRAME_DELAY_MS"] = str(first_frame_delay_ms)
        if link_stall_ms is not None:
            environment["TAVOLINIX_STANDIN_LINK_STALL_MS"] = str(link_stall_ms)
        transcript_path = folder / f"{name}.transcript.jsonl"
        environment["TAVOLINIX_STANDIN_TRANSCRIPT"] = wine.windows_path(transcript_path,
                                                                        environment)
        if script is not None:
            script_path = folder / f"{name}.script"
            script_path.write_text("".join(line + "\n" for line in script), encoding="utf-8")
            environment["TAVOLINIX_STANDIN_SCRIPT"] = wine.windows_path(script_path, environment)
        if dpi is not None:
            environment["TAVOLINIX_STANDIN_DPI"] = str(dpi)
        log_path = folder / f"{name}.output.txt"
        # The working folder is not the executable's: the bundle must be found
        # beside the executable however the host was started.
        started_epoch_ms = time.time() * 1000
        host_program = (dist or context.dist) / HOST_PROGRAM
        if launcher is None:
            process = wine.start(host_program, list(arguments), environment, folder, log_path)
        else:
            process = wine.start(launcher, [wine.windows_path(host_program, environment),
                                            *arguments], environment, folder, log_path)
        host = cls(name, process, Transcript(transcript_path), log_path)
        host.started_epoch_ms = started_epoch_ms
        return host

    def lines(self) -> list:
        """Returns every transcript line written so far."""
        return self.transcript.refresh()

    def of_type(self, line_type: str) -> list:
        return [line for line in self.lines() if line.get("t") == line_type]

    def running(self) -> bool:
        return self.process.poll() is None

    def wait_exit(self, deadline: Deadline) -> int:
        """Returns the exit code; fails when the process outlives `deadline`."""
        try:
            return self.process.wait(timeout=deadline.left())
        except subprocess.TimeoutExpired:
            raise HarnessFailed(f"{self.name} did not exit in time") from None

    def output_lines(self) -> list:
        """Returns what the process wrote to its standard output and error."""
        try:
            text = self.log_path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return []
        return text.splitlines()

    def launched_exit_code(self):
        """Returns the host's full exit code as start_as_shell.exe printed it,
        or None when it printed none."""
        for line in self.output_lines():
            if line.startswith("exit "):
                return int(line.split()[1])
        return None

    def stop(self) -> bool:
        """Ends the process if it still runs; returns whether it did."""
        if not self.running():
            return False
        wine.kill(self.process.pid)
        self.process.wait()
        return True

    def faults(self) -> list:
        """Returns what is wrong with the transcript whatever the harness:
        misuse and script errors, lines that are not JSON, lines of another
        process."""
        lines = self.lines()
        problems = [f"{self.name}: {line}" for line in lines if line.get("t") in FAULT_LINE_TYPES]
        problems += [f"{self.name}: not JSON: {raw}" for raw in self.transcript.unparsable]
        pids = {line.get("pid") for line in lines}
        if len(pids) > 1:
            problems.append(f"{self.name}: lines of several processes {sorted(pids)}")
        return problems


def run_to_exit(context: Context, name: str, script: list, folder: pathlib.Path,
                timeout: float, dpi: int = None):
    """Runs Tavolinix with `script` until it exits; returns the process, its
    exit code and how many seconds it ran. Fails when it outlives `timeout`."""
    started = time.monotonic()
    host = HostProcess.start(context, name, folder, script, dpi=dpi)
    try:
        code = host.wait_exit(Deadline(timeout))
    finally:
        host.stop()
    return host, code, time.monotonic() - started


def wait_until(condition, deadline: Deadline, what: str):
    """Polls `condition` until it returns a true value, which it returns;
    fails with `what` once the deadline has passed."""
    while True:
        value = condition()
        if value:
            return value
        if deadline.passed():
            raise HarnessFailed(f"timed out waiting for {what}")
        time.sleep(POLL_SECONDS)


def wait_until_watched(instances: list, deadline: Deadline) -> None:
    """Waits until a watchdog has taken on every instance, each started with
    WATCHED_THEN_SNAPSHOT (a stand-in's script error says when none did)."""
    wait_until(lambda: all(instance.of_type("snapshot") or instance.of_type("script-error")
                           or not instance.running() for instance in instances),
               deadline, "a watchdog to take every instance on")


def end_watchdogs_of_other_runs(context: Context) -> None:
    """Waits until no watchdog of an earlier suite runs in this run's prefix,
    and ends any that outlives the grace. One whose instance closed before it
    took it on stays idle for a while; meanwhile it takes on whatever
    instance shows a ready window on the desktop, also one that a case runs
    without a watchdog on purpose."""
    prefix = os.path.realpath(context.process_environment().get("WINEPREFIX", ""))
    watchdog = {WATCHDOG_PROGRAM.lower()}
    grace = Deadline(WATCHDOG_EXIT_SECONDS)
    while wine.foreign_processes(prefix, context.token, watchdog) and not grace.passed():
        time.sleep(POLL_SECONDS)
    for pid, _ in wine.foreign_processes(prefix, context.token, watchdog):
        wine.kill(pid)


def end_idle_watchdogs_of_this_run(context: Context) -> None:
    """Ends this run's watchdogs while none of its hosts runs: each is one
    whose instance closed before it took it on, idle until it leaves by
    itself (the launch storm's last round checks that it does), and
    meanwhile it would take on an instance that a case runs without a
    watchdog on purpose."""
    if wine.processes_of_run(context.token, {HOST_PROGRAM.lower()}):
        return
    for pid, _ in wine.processes_of_run(context.token, {WATCHDOG_PROGRAM.lower()}):
        wine.kill(pid)


def end_leftovers(context: Context) -> list:
    """Ends every host, watchdog or close_window process of the run that
    still lives; returns a description of each (none is expected)."""
    found = []
    watchdog = {WATCHDOG_PROGRAM.lower()}
    grace = Deadline(WATCHDOG_EXIT_SECONDS)
    while (wine.processes_of_run(context.token, watchdog)
           and not wine.processes_of_run(context.token, {HOST_PROGRAM.lower()}) and not grace.passed()):
        time.sleep(POLL_SECONDS)
    # The watchdog first: it would start an instance ended here again.
    for pid, command in wine.processes_of_run(context.token, watchdog):
        found.append(f"process {pid} left behind: {command}")
        wine.kill(pid)
    names = {HOST_PROGRAM.lower(), CLOSE_WINDOW_PROGRAM.lower(), LAUNCHER_PROGRAM.lower()}
    for pid, command in wine.processes_of_run(context.token, names):
        found.append(f"process {pid} left behind: {command}")
        wine.kill(pid)
    return found


def close_window(context: Context, deadline: Deadline) -> int:
    """Runs close_window.exe: WM_CLOSE to a Tavolinix window. Returns its exit
    code, CLOSE_WINDOW_NO_WINDOW when there was none."""
    environment = context.process_environment()
    try:
        result = subprocess.run(["wine", str(context.close_window)], env=environment,
                                cwd=context.work_dir, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=deadline.left())
    except subprocess.TimeoutExpired:
        raise HarnessFailed("close_window.exe did not exit in time") from None
    return result.returncode


def copy_dist(context: Context, destination: pathlib.Path) -> pathlib.Path:
    """Returns a fresh copy of dist/ at `destination`, to be changed by a case."""
    if destination.exists():
        shutil.rmtree(destination)
    shutil.copytree(context.dist, destination)
    return destination
