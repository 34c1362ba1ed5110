"""Figure 2: a second launch handing over to the running instance, and what
loading the host's libraries costs (where the difference goes).

One instance runs throughout; each round starts baseline_findwindow.exe (finds
the window, exits), floor_handoff.exe (imports the host's engine and plugin
libraries, makes the handoff's calls, exits) and then a second Tavolinix.exe,
each timed from the launcher's start to its exit; then the floor and the host
again as Explorer starts them, without standard handles (launch_as_shell.exe
times them from its CreateProcessW to their exit). Odd rounds run the programs
in the reverse order, so that whatever the machine does at one moment of a
round does not land on one side only. Then handoff_steps.exe times the
handoff's calls one by one against the same instance.
"""
import re
import subprocess

from benchkit import transcript
from benchkit.startup import START_TIMEOUT_S, close_host, read_result_line
from benchkit.wine import BenchError, Launch, clean_user_state, windows_path


def transcript_environment(layout, path) -> dict:
    """The environment of a host launch whose stand-in writes to `path`."""
    return {"TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
            "TAVOLINIX_STANDIN_SCRIPT": windows_path(layout.plain_frame_script())}


def launch_ms(program, env: dict) -> float:
    """Starts `program` with standard handles, as from a shell, and returns
    the milliseconds to its exit; it must exit 0 (found and handed over)."""
    launch = Launch(program, [], env)
    launch.expect_exit(0, START_TIMEOUT_S)
    return launch.exited_ms - launch.started_ms


def launch_as_shell_ms(layout, program, env: dict) -> float:
    """Starts `program` without standard handles, as Explorer does, and returns
    the milliseconds from its start to its exit; it must exit 0."""
    result = layout.scratch / "launch_as_shell.jsonl"
    result.unlink(missing_ok=True)
    Launch(layout.launch_as_shell, [windows_path(program)],
           {**env, "TAVOLINIX_BENCH_RESULT": windows_path(result)}).expect_exit(0, START_TIMEOUT_S)
    line = read_result_line(result)
    if line["exitCode"] != 0:
        raise BenchError(f"{program.name} started without standard handles exited with {line['exitCode']}")
    return line["exitMs"]


class RunningInstance:
    """A first instance of the host, up to its first frame, closed as a user
    would close it on leaving; its stand-in's transcript tells afterwards
    whether any second launch started an engine instead of handing over."""

    def __init__(self, layout, name: str):
        self.layout = layout
        self.transcript = layout.scratch / f"{name}-transcript.jsonl"
        self.transcript.unlink(missing_ok=True)
        self.environment = transcript_environment(layout, self.transcript)
        self.launch = None

    def __enter__(self):
        self.launch = Launch(self.layout.host, [], self.environment)
        try:
            transcript.wait_for_line(self.transcript, "frame", self.launch, START_TIMEOUT_S)
        except BaseException:
            self.launch.kill()
            raise
        return self

    def check_running(self) -> None:
        if not self.launch.running():
            raise BenchError("the first instance ended during the handoffs")

    def __exit__(self, error_type, error, trace):
        try:
            if error_type is None:
                close_host(self.layout, self.launch)
        finally:
            self.launch.kill()
        if error_type is None:
            engines = [line for line in transcript.read_lines(self.transcript) if line["t"] == "engine"]
            if len(engines) != 1:
                raise BenchError(f"{len(engines)} engines started: a second launch did not hand over")


def measure(layout, runs: int, log) -> dict:
    clean_user_state()
    samples = {"baseline": [], "floor": [], "host": [], "floorAsShell": [], "hostAsShell": [], "steps": []}
    with RunningInstance(layout, "handoff") as first:
        # Each exits 0 only when it found the window (and, but for the
        # baseline, handed over to it).
        kinds = (("baseline", lambda: launch_ms(layout.baseline_findwindow, {})),
                 ("floor", lambda: launch_ms(layout.floor_handoff, {})),
                 ("host", lambda: launch_ms(layout.host, first.environment)),
                 ("floorAsShell", lambda: launch_as_shell_ms(layout, layout.floor_handoff, {})),
                 ("hostAsShell", lambda: launch_as_shell_ms(layout, layout.host, first.environment)))
        for round_index in range(runs):
            for kind, timed in (kinds if round_index % 2 == 0 else tuple(reversed(kinds))):
                samples[kind].append({"exitMs": timed()})
            first.check_running()
            log(f"handoff round {round_index + 1}/{runs}: host {samples['host'][-1]['exitMs']:.1f} ms, "
                f"floor {samples['floor'][-1]['exitMs']:.1f} ms, "
                f"baseline {samples['baseline'][-1]['exitMs']:.1f} ms; without standard handles: host "
                f"{samples['hostAsShell'][-1]['exitMs']:.1f} ms, floor {samples['floorAsShell'][-1]['exitMs']:.1f} ms")
        samples["steps"] = measure_steps(layout, runs)
    return samples


def measure_steps(layout, runs: int) -> list:
    """Returns, per run, the milliseconds of each call of the handoff."""
    result = layout.scratch / "handoff_steps.jsonl"
    result.unlink(missing_ok=True)
    for _ in range(runs):
        Launch(layout.handoff_steps, [], {"TAVOLINIX_BENCH_RESULT": windows_path(result)}).expect_exit(
            0, START_TIMEOUT_S)
    return transcript.read_lines(result)


def imported_libraries(program) -> list:
    """Returns the libraries `program` imports, in the order of its import table."""
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(program)],
                          check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)$", dump, flags=re.MULTILINE)


# System libraries the host loads itself during its start, not through its
# import table: dbghelp.dll, which the crash-dump writer keeps loaded so that
# a crash never loads a library.
LOADED_AT_START = ["dbghelp.dll"]


def measure_library_loading(layout, runs: int, log) -> dict:
    """Returns, per run, what loading each of the host's imports costs a fresh
    process (library_load_cost.exe, run from the folder of the libraries).

    The order makes each library count only itself, not the dependencies it
    shares with others: first the system libraries the baseline imports too,
    then the other system libraries, then the engine's and the plugins' (the
    ones shipped beside the executable), then those the host loads itself.
    """
    imports = imported_libraries(layout.host)
    in_baseline = {name.lower() for name in imported_libraries(layout.baseline_window)}
    shipped = [name for name in imports if (layout.host.parent / name).exists()]
    common = [name for name in imports if name.lower() in in_baseline and name not in shipped]
    host_only = [name for name in imports if name not in common and name not in shipped]
    result = layout.scratch / "library_load_cost.jsonl"
    samples = []
    for _ in range(runs):
        result.unlink(missing_ok=True)
        Launch(layout.library_load_cost, common + host_only + shipped + LOADED_AT_START,
               {"TAVOLINIX_BENCH_RESULT": windows_path(result)}).expect_exit(0, START_TIMEOUT_S)
        lines = transcript.read_lines(result)
        samples.append({
            "loadMs": {line["library"]: line["loadMs"] for line in lines if "library" in line},
            "freeMs": next(line["freeMs"] for line in lines if "freeMs" in line),
        })
    # What the executable alone brings in: a host-only system library that no
    # engine or plugin library imports is loaded for the host's own sake.
    needed_by_shipped = {name.lower() for library in shipped
                         for name in imported_libraries(layout.host.parent / library)}
    own = [name for name in host_only if name.lower() not in needed_by_shipped]
    log(f"library loading: {runs} runs over {len(imports)} libraries")
    return {"common": common, "hostOnly": host_only, "shipped": shipped, "loadedAtStart": LOADED_AT_START,
            "hostOwn": own, "runs": samples}
