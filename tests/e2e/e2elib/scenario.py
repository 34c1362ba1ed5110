"""One scenario run against a dist/ folder under Wine.

A scenario is data: {"name", "timeout" (seconds, a hang guard), "steps": [...]}.
Each step is an object whose first key names its kind:

  {"launch": ID, "args": [...], "script": [lines], "dpi": N, "dist": "without-data"}
      starts `wine dist/Tavolinix.exe args...` without waiting, with a fresh
      transcript of its own, the script written to a file, and the DPI given to
      the stand-in; "without-data" runs a copy of dist/ that lacks data/. A
      script entry {"repeat": N, "lines": [...]} stands for those lines N times.
  {"await": ID, "line": PATTERN, "as": NAME, "is": PATTERN, "after_exit_of": ID2}
      waits for a line of ID's transcript, after the one the previous "await" on
      ID found, that matches "line"; captures it as NAME; the line must then
      match "is" too (so a wrong state fails at once instead of timing out).
      With "after_exit_of", only lines written after ID2 was seen to exit count
      (by their epochMs): how a scenario sees the effect of what ID2 did.
  {"exit": ID, "code": N}
      waits for ID to end, and checks its exit code.
  {"close_window": true, "code": N}
      runs close_window.exe (WM_CLOSE to the Tavolinix window), checks its exit code.
  {"driver": [ARG...], "code": N}
      runs demo_driver.exe ARG... against the Tavolinix window from outside, checks
      its exit code (["tray-icon"]: 0 when the tray icon is there, 3 when not).
  {"expect": ID, "in_order": [PATTERN...]}
      the transcript holds lines matching the patterns, in this order (others
      may stand between them); a pattern with "$as": NAME captures its line.
  {"expect": ID, "where": PATTERN, "exactly": [PATTERN...]}
      the lines matching "where" are exactly these, in this order.
  {"expect": ID, "where": PATTERN, "count": N}
  {"expect": ID, "none": PATTERN}
  {"output": ID, "in_order": [TEXT...]}
      ID's standard output and error hold these lines, in this order (others
      may stand between them); for the developer messages of the host.

Patterns are described in matching.py. After the last step every process the
scenario started must have ended, none may be left behind, and no transcript
may hold a `misuse` or `script-error` line or a line that is not JSON.
"""
import pathlib
import shutil
import subprocess
import time

from . import matching
from . import wine
from .transcript import Transcript

HOST_PROGRAM = "Tavolinix.exe"
CLOSE_WINDOW_PROGRAM = "close_window.exe"
DEMO_DRIVER_PROGRAM = "demo_driver.exe"
DEFAULT_TIMEOUT_SECONDS = 60
POLL_SECONDS = 0.05
# Lines that always mean a fault: the host misused an engine handle, or the
# script did not run as written (so the scenario did not test what it says).
FAULT_LINE_TYPES = ("misuse", "script-error")
STANDIN_VARIABLES = ("TAVOLINIX_STANDIN_SCRIPT", "TAVOLINIX_STANDIN_TRANSCRIPT",
                     "TAVOLINIX_STANDIN_DPI")


def script_lines(entries):
    """Returns the script's lines, with {"repeat": N, "lines": [...]} unrolled."""
    for entry in entries:
        if isinstance(entry, dict):
            for _ in range(entry["repeat"]):
                yield from entry["lines"]
        else:
            yield entry


class ScenarioFailed(Exception):
    """A step found the host behaving otherwise than the scenario expects."""


class Settings:
    """What every scenario of one run shares."""

    def __init__(self, dist: pathlib.Path, close_window: pathlib.Path,
                 demo_driver: pathlib.Path, environment: dict):
        self.dist = dist
        self.close_window = close_window
        self.demo_driver = demo_driver
        self.environment = environment


class Launch:
    """One started host process and its transcript."""

    def __init__(self, name: str, process: subprocess.Popen, transcript: Transcript,
                 log_path: pathlib.Path):
        self.name = name
        self.process = process
        self.transcript = transcript
        self.log_path = log_path
        self.cursor = 0
        # The system clock (ms since 1970) when the process was seen to have
        # ended; transcript lines carry the same clock as epochMs.
        self.exited_epoch_ms = None


class ScenarioRun:
    """Runs the steps of one scenario in its own work folder."""

    def __init__(self, scenario: dict, settings: Settings, work_dir: pathlib.Path, token: str):
        self.scenario = scenario
        self.settings = settings
        self.work_dir = work_dir
        # Marks every process this scenario starts (see wine.RUN_TOKEN_VARIABLE).
        self.token = token
        self.launches = {}
        self.context = matching.MatchContext(settings.dist / "data" / "flutter_assets" / "assets")
        self.deadline = 0.0
        self._steps = {
            "launch": self._launch,
            "await": self._await,
            "exit": self._exit,
            "close_window": self._close_window,
            "driver": self._driver,
            "expect": self._expect,
            "output": self._output,
        }

    def run(self):
        """Returns None when the scenario passed, else the reason it failed."""
        self.deadline = time.monotonic() + self.scenario.get("timeout", DEFAULT_TIMEOUT_SECONDS)
        reason = self._foreign_hosts()
        if reason is not None:
            return reason
        try:
            for number, step in enumerate(self.scenario["steps"], 1):
                kind = next(iter(step))
                try:
                    if kind not in self._steps:
                        raise ScenarioFailed(f"unknown step kind {kind!r}")
                    self._steps[kind](step)
                except ScenarioFailed as failure:
                    raise ScenarioFailed(f"step {number} ({kind}): {failure}") from None
                except (KeyError, TypeError, ValueError) as error:
                    raise ScenarioFailed(f"step {number} ({kind}): malformed: {error!r}") from None
        except ScenarioFailed as failure:
            reason = str(failure)
        finally:
            cleanup_reason = self._end_everything()
        reason = reason or cleanup_reason or self._fault_lines()
        # Another host on the desktop explains most odd failures: name it first.
        foreign = self._foreign_hosts()
        if foreign is not None:
            return f"{foreign}; {reason}" if reason else foreign
        return reason

    def tails(self, count: int) -> dict:
        """Returns the last lines of each transcript and process output, by title."""
        tails = {}
        for launch in self.launches.values():
            tails[f"{launch.name}: transcript"] = launch.transcript.tail(count)
            output = launch.log_path.read_text(errors="replace").splitlines()
            if output:
                tails[f"{launch.name}: output"] = output[-count:]
        return tails

    # Steps -----------------------------------------------------------------

    def _launch(self, step):
        name = step["launch"]
        if name in self.launches:
            raise ScenarioFailed(f"{name!r} was launched already")
        dist = self._dist_for(step.get("dist", "as-built"))
        environment = {key: value for key, value in self.settings.environment.items()
                       if key not in STANDIN_VARIABLES}
        environment[wine.RUN_TOKEN_VARIABLE] = self.token
        transcript_path = self.work_dir / f"{name}.transcript.jsonl"
        environment["TAVOLINIX_STANDIN_TRANSCRIPT"] = wine.windows_path(transcript_path, environment)
        if "script" in step:
            script_path = self.work_dir / f"{name}.script"
            script_path.write_text("\n".join(script_lines(step["script"])) + "\n",
                                   encoding="utf-8")
            environment["TAVOLINIX_STANDIN_SCRIPT"] = wine.windows_path(script_path, environment)
        if "dpi" in step:
            environment["TAVOLINIX_STANDIN_DPI"] = str(step["dpi"])
        log_path = self.work_dir / f"{name}.output.txt"
        # The working folder is not the executable's: the bundle must be found
        # beside the executable however the host was started.
        process = wine.start(dist / HOST_PROGRAM, step.get("args", []), environment,
                             self.work_dir, log_path)
        self.launches[name] = Launch(name, process, Transcript(transcript_path), log_path)

    def _await(self, step):
        launch = self._launch_named(step["await"])
        pattern = step["line"]
        if "after_exit_of" in step:
            exited = self._launch_named(step["after_exit_of"]).exited_epoch_ms
            if exited is None:
                raise ScenarioFailed(f"{step['after_exit_of']} has not exited yet")
            pattern = {"$all": [pattern, {"epochMs": {"$at_least": exited}}]}
        while True:
            ended = launch.process.poll() is not None
            lines = launch.transcript.refresh()
            for index in range(launch.cursor, len(lines)):
                if matching.mismatch(pattern, lines[index], self.context) is None:
                    launch.cursor = index + 1
                    if "as" in step:
                        self.context.captures[step["as"]] = lines[index]
                    reason = matching.mismatch(step.get("is", {}), lines[index], self.context)
                    if reason is not None:
                        raise ScenarioFailed(f"{launch.name}: {reason} in {lines[index]}")
                    return
            if ended:
                raise ScenarioFailed(
                    f"{launch.name} ended (exit code {launch.process.returncode}) without "
                    f"a line matching {pattern}{self._closest(launch, pattern, launch.cursor)}")
            self._sleep_or_fail(f"waiting for a line of {launch.name} matching {pattern}")

    def _exit(self, step):
        launch = self._launch_named(step["exit"])
        try:
            code = launch.process.wait(timeout=max(0.0, self.deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise ScenarioFailed(f"timed out waiting for {launch.name} to exit") from None
        launch.exited_epoch_ms = time.time() * 1000.0
        if code != step["code"]:
            raise ScenarioFailed(f"{launch.name} exited with {code}, expected {step['code']}")

    def _close_window(self, step):
        self._run_tool(self.settings.close_window, [], step.get("code", 0))

    def _driver(self, step):
        self._run_tool(self.settings.demo_driver, step["driver"], step.get("code", 0))

    def _run_tool(self, program: pathlib.Path, arguments: list, expected_code: int):
        environment = dict(self.settings.environment)
        environment[wine.RUN_TOKEN_VARIABLE] = self.token
        try:
            result = subprocess.run(["wine", str(program), *arguments],
                                    env=environment, cwd=self.work_dir,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=max(0.0, self.deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise ScenarioFailed(f"timed out waiting for {program.name}") from None
        if result.returncode != expected_code:
            raise ScenarioFailed(f"{program.name} {' '.join(arguments)} exited with "
                                 f"{result.returncode}, expected {expected_code}: "
                                 f"{result.stderr.strip()}")

    def _expect(self, step):
        launch = self._launch_named(step["expect"])
        lines = launch.transcript.refresh()
        if "in_order" in step:
            self._expect_in_order(launch, lines, step["in_order"])
        if "where" in step:
            selected = [line for line in lines
                        if matching.mismatch(step["where"], line, self.context) is None]
            if "exactly" in step:
                self._expect_exactly(launch, selected, step["where"], step["exactly"])
            if "count" in step and len(selected) != step["count"]:
                raise ScenarioFailed(f"{launch.name}: {len(selected)} lines match "
                                     f"{step['where']}, expected {step['count']}")
        if "none" in step:
            for line in lines:
                if matching.mismatch(step["none"], line, self.context) is None:
                    raise ScenarioFailed(f"{launch.name}: unexpected line {line}")

    def _output(self, step):
        launch = self._launch_named(step["output"])
        lines = launch.log_path.read_text(encoding="utf-8", errors="replace").splitlines()
        position = 0
        for wanted in step["in_order"]:
            try:
                position = lines.index(wanted, position) + 1
            except ValueError:
                raise ScenarioFailed(f"{launch.name}: no output line {wanted!r} after output "
                                     f"line {position}") from None

    def _expect_in_order(self, launch, lines, patterns):
        position = 0
        for item in patterns:
            pattern = {key: value for key, value in item.items() if key != "$as"}
            for index in range(position, len(lines)):
                if matching.mismatch(pattern, lines[index], self.context) is None:
                    position = index + 1
                    if "$as" in item:
                        self.context.captures[item["$as"]] = lines[index]
                    break
            else:
                raise ScenarioFailed(f"{launch.name}: no line matching {pattern} after line "
                                     f"{position}{self._closest(launch, pattern, position)}")

    def _expect_exactly(self, launch, selected, where, patterns):
        if len(selected) != len(patterns):
            raise ScenarioFailed(f"{launch.name}: {len(selected)} lines match {where}, expected "
                                 f"{len(patterns)}: {selected}")
        for line, pattern in zip(selected, patterns):
            reason = matching.mismatch(pattern, line, self.context)
            if reason is not None:
                raise ScenarioFailed(f"{launch.name}: {reason} in {line}")

    # Helpers ---------------------------------------------------------------

    def _launch_named(self, name):
        if name not in self.launches:
            raise ScenarioFailed(f"{name!r} was never launched")
        return self.launches[name]

    def _dist_for(self, variant: str) -> pathlib.Path:
        if variant == "as-built":
            return self.settings.dist
        if variant == "without-data":
            copy = self.work_dir / "dist-without-data"
            shutil.copytree(self.settings.dist, copy, ignore=shutil.ignore_patterns("data"))
            return copy
        raise ScenarioFailed(f"unknown dist variant {variant!r}")

    def _closest(self, launch, pattern, position) -> str:
        """Explains why the first later line of the pattern's type did not match."""
        wanted_type = pattern.get("t") if isinstance(pattern, dict) else None
        for line in launch.transcript.lines[position:]:
            if wanted_type is None or line.get("t") == wanted_type:
                return f"; first candidate: {matching.mismatch(pattern, line, self.context)}"
        return ""

    def _sleep_or_fail(self, what: str):
        if time.monotonic() >= self.deadline:
            raise ScenarioFailed(f"timed out {what}")
        time.sleep(POLL_SECONDS)

    def _end_everything(self):
        """Ends what the scenario left running; returns the reason if anything was."""
        problems = []
        for launch in self.launches.values():
            if launch.process.poll() is None:
                problems.append(f"{launch.name} was still running")
                wine.kill(launch.process.pid)
                launch.process.wait()
        names = {HOST_PROGRAM.lower(), CLOSE_WINDOW_PROGRAM.lower(), DEMO_DRIVER_PROGRAM.lower()}
        for pid, command in wine.processes_of_run(self.token, names):
            problems.append(f"process {pid} left behind: {command}")
            wine.kill(pid)
        return "; ".join(problems) or None

    def _foreign_hosts(self):
        """Names a Tavolinix of someone else's on the desktop: it would take
        the scenario's launches for second instances."""
        foreign = wine.foreign_processes(self.settings.environment["WINEPREFIX"], self.token,
                                         {HOST_PROGRAM.lower()})
        if not foreign:
            return None
        return f"a Tavolinix not started by this scenario runs in the Wine prefix: {foreign}"

    def _fault_lines(self):
        for launch in self.launches.values():
            transcript = launch.transcript
            transcript.refresh()
            if transcript.unparsable:
                return f"{launch.name}: transcript line is not JSON: {transcript.unparsable[0]}"
            pids = {line.get("pid") for line in transcript.lines}
            if len(pids) > 1:
                return f"{launch.name}: transcript lines from several processes {sorted(pids)}"
            for line in transcript.lines:
                if line.get("t") in FAULT_LINE_TYPES:
                    return f"{launch.name}: {line}"
        return None
