"""Figure 2: a second launch handing over to the running instance, and what
loading the host's libraries costs (where the difference goes).

One instance runs throughout; each round starts baseline_findwindow.exe (finds
the window, exits), floor_handoff.exe (imports the host's engine and plugin
libraries, makes the handoff's calls, exits) and then a second Tavolinix.exe,
each timed from the launcher's start to its exit. Then handoff_steps.exe times
the handoff's calls one by one against the same instance.
"""
import re
import subprocess

from benchkit import transcript
from benchkit.startup import START_TIMEOUT_S, close_host
from benchkit.wine import BenchError, Launch, windows_path


def measure(layout, runs: int, log) -> dict:
    path = layout.scratch / "handoff-transcript.jsonl"
    path.unlink(missing_ok=True)
    environment = {"TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
                   "TAVOLINIX_STANDIN_SCRIPT": windows_path(layout.plain_frame_script())}
    first = Launch(layout.host, [], environment)
    samples = {"baseline": [], "floor": [], "host": [], "steps": []}
    try:
        transcript.wait_for_line(path, "frame", first, START_TIMEOUT_S)
        for round_index in range(runs):
            # Each exits 0 only when it found the window (and, but for the
            # baseline, handed over to it).
            for kind, program, env in (("baseline", layout.baseline_findwindow, {}),
                                       ("floor", layout.floor_handoff, {}),
                                       ("host", layout.host, environment)):
                launch = Launch(program, [], env)
                launch.expect_exit(0, START_TIMEOUT_S)
                samples[kind].append({"exitMs": launch.exited_ms - launch.started_ms})
            if not first.running():
                raise BenchError("the first instance ended during the handoffs")
            log(f"handoff round {round_index + 1}/{runs}: host {samples['host'][-1]['exitMs']:.1f} ms, "
                f"floor {samples['floor'][-1]['exitMs']:.1f} ms, "
                f"baseline {samples['baseline'][-1]['exitMs']:.1f} ms")
        samples["steps"] = measure_steps(layout, runs)
        close_host(layout, first)
    finally:
        first.kill()
    engines = [line for line in transcript.read_lines(path) if line["t"] == "engine"]
    if len(engines) != 1:
        raise BenchError(f"{len(engines)} engines started: a second launch did not hand over")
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


def measure_library_loading(layout, runs: int, log) -> dict:
    """Returns, per run, what loading each of the host's imports costs a fresh
    process (library_load_cost.exe, run from the folder of the libraries).

    The order makes each library count only itself, not the dependencies it
    shares with others: first the system libraries the baseline imports too,
    then the other system libraries, then the engine's and the plugins' (the
    ones shipped beside the executable).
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
        Launch(layout.library_load_cost, common + host_only + shipped,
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
    return {"common": common, "hostOnly": host_only, "shipped": shipped, "hostOwn": own, "runs": samples}
