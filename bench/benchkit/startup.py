"""Figures 1 and 4: start-up to the first frame, and CPU time while idle after it.

Each round starts baseline_window.exe (exits at its first paint; system
libraries only) and floor_window.exe (imports the host's engine and plugin
libraries, starts the engine and its view and exits once its window is shown
at the first frame, timed like the host by the stand-in's `frame` line), then
Tavolinix.exe without a script (first frame, then `idle_s` seconds of idle,
then closed as a user would), then baseline_window.exe and floor_window.exe
again, each kept open for the same idle time. Interleaving keeps a slow spell of the shared machine from
landing on one side only.
"""
import json
import pathlib
import time

from benchkit import transcript
from benchkit.wine import BenchError, Launch, cpu_time_by_thread_ns, thread_ids, windows_path

# Generous: a first launch after a build may page in the libraries from disk.
START_TIMEOUT_S = 60


def read_result_line(path) -> dict:
    """Returns the last line a bench program appended to its result file."""
    lines = path.read_text(encoding="utf-8").splitlines() if path.exists() else []
    if not lines:
        raise BenchError(f"no result line in {path}")
    return json.loads(lines[-1])


def wait_for_result_line(path, launch, timeout_s: float) -> dict:
    """Returns the first result line; raises when the program ends without one."""
    def written() -> bool:
        return path.exists() and path.read_text(encoding="utf-8").endswith("\n")

    deadline = time.monotonic() + timeout_s
    while not written():
        # Looked at again after the program is seen to have ended: it may
        # have written its line and exited since the check above.
        if (not launch.running() or time.monotonic() >= deadline) and not written():
            raise BenchError(f"{launch.name} wrote no result line")
        time.sleep(transcript.POLL_S)
    return read_result_line(path)


def idle_cpu_ms(launch, idle_s: float) -> dict:
    """Returns the CPU time (ms) `launch` uses over `idle_s` seconds from now,
    and the part of it in the first second (what start-up leaves behind, as
    opposed to anything that keeps running).

    The interval is the measurement itself, not a wait for a condition.
    """
    # NOTE: `wine` execs its loader, which becomes the Windows process: the
    # launched pid is the program's own, showing its name once it runs.
    if launch.name.lower() not in launch.command_line().lower():
        raise BenchError(f"pid {launch.pid} is not {launch.name}: {launch.command_line()!r}")
    threads_before = thread_ids(launch.pid)
    start = cpu_time_by_thread_ns(launch.pid)
    time.sleep(1.0)
    after_first_second = cpu_time_by_thread_ns(launch.pid)
    time.sleep(idle_s - 1.0)
    end = cpu_time_by_thread_ns(launch.pid)
    if thread_ids(launch.pid) != threads_before:
        # A thread that ended took its CPU time with it: the figure would be low.
        raise BenchError(f"{launch.name} started or ended threads while idle")
    # Which thread spends the first second: the main thread's id is the
    # process's (the Wine loader execs into the program); the others are
    # Wine's and the program's own.
    first_second = {task: (after_first_second.get(task, start[task]) - start[task]) / 1e6 for task in start}
    main_thread = str(launch.pid)
    return {"idleCpuMs": (sum(end.values()) - sum(start.values())) / 1e6,
            "idleCpuFirstSecondMs": sum(first_second.values()),
            "idleCpuFirstSecondMainThreadMs": first_second.get(main_thread, 0.0),
            "idleCpuFirstSecondOtherThreadsMs": sum(ms for task, ms in first_second.items() if task != main_thread),
            "threads": len(threads_before)}


def window_sample(launch, line: dict, end_epoch_ms: float, shown_epoch_ms: float) -> dict:
    """A floor's or baseline's start-up sample: to the end of its start-up,
    to its entry, from its entry to its window shown, and its memory then."""
    return {
        "startupMs": end_epoch_ms - launch.started_ms,
        "toEntryMs": line["entryEpochMs"] - launch.started_ms,
        "entryToPaintMs": shown_epoch_ms - line["entryEpochMs"],
        "peakPagefileBytes": line["peakPagefileBytes"],
        "pagefileBytes": line["pagefileBytes"],
    }


def run_window_startup(layout, program) -> dict:
    """Starts baseline_window.exe and returns its start-up to the first
    paint, and its memory there."""
    result = layout.scratch / f"{program.stem}.jsonl"
    result.unlink(missing_ok=True)
    launch = Launch(program, [], {"TAVOLINIX_BENCH_RESULT": windows_path(result)})
    launch.expect_exit(0, START_TIMEOUT_S)
    line = read_result_line(result)
    return window_sample(launch, line, line["paintEpochMs"], line["paintEpochMs"])


def run_floor_startup(layout) -> dict:
    """Starts floor_window.exe beside the host's libraries and returns its
    start-up to the engine's first frame in its shown window, and its memory
    there."""
    result = layout.scratch / "floor_window.jsonl"
    path = layout.scratch / "floor-transcript.jsonl"
    result.unlink(missing_ok=True)
    path.unlink(missing_ok=True)
    launch = Launch(layout.floor_window, [], {
        "TAVOLINIX_BENCH_RESULT": windows_path(result),
        "TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
        "TAVOLINIX_STANDIN_SCRIPT": windows_path(layout.plain_frame_script())})
    launch.expect_exit(0, START_TIMEOUT_S)
    line = read_result_line(result)
    sample = window_sample(launch, line, transcript.first_line(transcript.read_lines(path), "frame")["epochMs"],
                           line["shownEpochMs"])
    return {**sample, **standin_phases(launch, transcript.read_lines(path))}


def standin_phases(launch, lines: list) -> dict:
    """Returns the phases of a start-up by the engine stand-in's transcript:
    to its library's initialisation, then to the engine's creation, to the
    view's, and to the first frame."""
    engine = transcript.first_line(lines, "engine")
    view = transcript.first_line(lines, "view")
    frame = transcript.first_line(lines, "frame")
    return {
        "toStandinLoadedMs": transcript.loaded_epoch_ms(frame) - launch.started_ms,
        "loadedToEngineMs": engine["ms"],
        "engineToViewMs": view["ms"] - engine["ms"],
        "viewToFrameMs": frame["ms"] - view["ms"],
        "linesUpToFrame": sum(1 for line in lines if line["ms"] <= frame["ms"]),
    }


def close_host(layout, host) -> None:
    """Closes the host's window as a user would and expects a clean exit."""
    Launch(layout.close_window, [], {}).expect_exit(0, START_TIMEOUT_S)
    host.expect_exit(0, START_TIMEOUT_S)


def run_host_startup_and_idle(layout, idle_s: float) -> dict:
    path = layout.scratch / "startup-transcript.jsonl"
    path.unlink(missing_ok=True)
    host = Launch(layout.host, [], {"TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
                                    "TAVOLINIX_STANDIN_SCRIPT": windows_path(layout.plain_frame_script())})
    try:
        frame = transcript.wait_for_line(path, "frame", host, START_TIMEOUT_S)
        idle = idle_cpu_ms(host, idle_s)
        close_host(layout, host)
    finally:
        host.kill()
    return {"startupMs": frame["epochMs"] - host.started_ms, **standin_phases(host, transcript.read_lines(path)),
            **idle}


def idle_after_first_frame(launch, result: pathlib.Path, idle_s: float) -> dict:
    """Returns the idle CPU of a baseline or floor program kept open after
    the first frame that it writes to `result`."""
    try:
        wait_for_result_line(result, launch, START_TIMEOUT_S)
        return idle_cpu_ms(launch, idle_s)
    finally:
        # Nothing of the program's is measured after this: no need to close it gently.
        launch.kill()


def run_baseline_idle(layout, idle_s: float) -> dict:
    result = layout.scratch / "baseline_window_idle.jsonl"
    result.unlink(missing_ok=True)
    launch = Launch(layout.baseline_window, ["--stay-open"],
                    {"TAVOLINIX_BENCH_RESULT": windows_path(result)})
    return idle_after_first_frame(launch, result, idle_s)


def run_floor_idle(layout, idle_s: float) -> dict:
    """Returns the idle CPU of floor_window.exe kept open after its first
    frame: the engine stand-in and its view running, with no host."""
    result = layout.scratch / "floor_window_idle.jsonl"
    path = layout.scratch / "floor-idle-transcript.jsonl"
    result.unlink(missing_ok=True)
    path.unlink(missing_ok=True)
    launch = Launch(layout.floor_window, ["--stay-open"], {
        "TAVOLINIX_BENCH_RESULT": windows_path(result),
        "TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
        "TAVOLINIX_STANDIN_SCRIPT": windows_path(layout.plain_frame_script())})
    return idle_after_first_frame(launch, result, idle_s)


def measure(layout, runs: int, idle_s: float, log) -> dict:
    """Returns the samples of every round: baseline, floor, host, idle
    baseline and idle floor."""
    samples = {"baseline": [], "floor": [], "host": [], "baselineIdle": [], "floorIdle": []}
    for round_index in range(runs):
        samples["baseline"].append(run_window_startup(layout, layout.baseline_window))
        samples["floor"].append(run_floor_startup(layout))
        samples["host"].append(run_host_startup_and_idle(layout, idle_s))
        samples["baselineIdle"].append(run_baseline_idle(layout, idle_s))
        samples["floorIdle"].append(run_floor_idle(layout, idle_s))
        log(f"start-up/idle round {round_index + 1}/{runs}: host "
            f"{samples['host'][-1]['startupMs']:.1f} ms, floor {samples['floor'][-1]['startupMs']:.1f} ms, "
            f"baseline {samples['baseline'][-1]['startupMs']:.1f} ms, "
            f"idle CPU {samples['host'][-1]['idleCpuMs']:.2f} ms, floor {samples['floorIdle'][-1]['idleCpuMs']:.2f} ms")
    return samples
