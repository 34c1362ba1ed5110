"""Figures 1 and 4: start-up to the first frame, and CPU time while idle after it.

Each round starts baseline_window.exe (exits at its first paint; system
libraries only) and floor_window.exe (imports the host's engine and plugin
libraries, starts the engine and its view and exits once its window is shown
at the first frame, timed like the host by the stand-in's `frame` line), then
Tavolinix.exe without a script (first frame, then `idle_s` seconds of idle,
then closed as a user would), then baseline_window.exe and floor_window.exe
again, each kept open for the same idle time. Interleaving keeps a slow spell of the shared machine from
landing on one side only.

The idle figure counts the host's watchdog beside the host: the host starts
it after its first frame's paint, so its whole start falls in the interval.
The floor kept open starts floor_watchdog.exe at the same moment the same
way (a process with the watchdog's hidden window and tick, nothing more).
"""
import json
import pathlib
import time

from benchkit import transcript
from benchkit.wine import (BenchError, CompanionCpu, Launch, cpu_time_by_thread_ns, end_processes_named,
                           processes_named, thread_ids, windows_path)

# Generous: a first launch after a build may page in the libraries from disk.
START_TIMEOUT_S = 60
# The host's watchdog, and the floor's stand-in for it: each started after the
# first frame's paint, so the idle interval holds its whole start.
HOST_WATCHDOG = "Tavolinix Watchdog.exe"
FLOOR_WATCHDOG = "floor_watchdog.exe"
# How often the watchdog's threads are read while idle: a thread of its that
# ends loses at most this much of its time.
COMPANION_POLL_S = 0.05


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


def idle_cpu_ms(launch, idle_s: float, watchdog_name: str) -> dict:
    """Returns the CPU time (ms) `launch` and its watchdog (the processes of
    `watchdog_name` in the prefix) use over `idle_s` seconds from now, and the
    part of it in the first second (what start-up leaves behind, as opposed
    to anything that keeps running).

    The interval is the measurement itself, not a wait for a condition.
    """
    # NOTE: `wine` execs its loader, which becomes the Windows process: the
    # launched pid is the program's own, showing its name once it runs.
    if launch.name.lower() not in launch.command_line().lower():
        raise BenchError(f"pid {launch.pid} is not {launch.name}: {launch.command_line()!r}")
    threads_before = thread_ids(launch.pid)
    watchdog = CompanionCpu(watchdog_name)
    started = time.monotonic()
    start = cpu_time_by_thread_ns(launch.pid)
    after_first_second, watchdog_first_second_ms = None, None
    while True:
        time.sleep(COMPANION_POLL_S)
        elapsed = time.monotonic() - started
        watchdog_ms = watchdog.sample()
        if after_first_second is None and elapsed >= 1.0:
            after_first_second = cpu_time_by_thread_ns(launch.pid)
            watchdog_first_second_ms = watchdog_ms
        if elapsed >= idle_s:
            break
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
            "idleCpuWatchdogMs": watchdog_ms,
            "idleCpuWatchdogFirstSecondMs": watchdog_first_second_ms,
            "threads": len(threads_before)}


def idle_with_watchdog_ms(sample: dict) -> float:
    """The idle CPU of one run's program and its watchdog together."""
    return sample["idleCpuMs"] + sample["idleCpuWatchdogMs"]


def idle_with_watchdog_first_second_ms(sample: dict) -> float:
    """The part of idle_with_watchdog_ms in the interval's first second."""
    return sample["idleCpuFirstSecondMs"] + sample["idleCpuWatchdogFirstSecondMs"]


def wait_until_no_process_named(image_name: str, timeout_s: float) -> None:
    """Waits for the processes of `image_name` to end (a watchdog leaves
    when its instance closes), so that the next run starts without one."""
    deadline = time.monotonic() + timeout_s
    while processes_named(image_name):
        if time.monotonic() >= deadline:
            raise BenchError(f"{image_name} still runs {timeout_s:g} s after its instance closed")
        time.sleep(COMPANION_POLL_S)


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
    """Closes the host's window as a user would and expects a clean exit,
    and its watchdog's after it."""
    Launch(layout.close_window, [], {}).expect_exit(0, START_TIMEOUT_S)
    host.expect_exit(0, START_TIMEOUT_S)
    wait_until_no_process_named(HOST_WATCHDOG, START_TIMEOUT_S)


def run_host_startup_and_idle(layout, idle_s: float) -> dict:
    path = layout.scratch / "startup-transcript.jsonl"
    path.unlink(missing_ok=True)
    host = Launch(layout.host, [], {"TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
                                    "TAVOLINIX_STANDIN_SCRIPT": windows_path(layout.plain_frame_script())})
    try:
        frame = transcript.wait_for_line(path, "frame", host, START_TIMEOUT_S)
        idle = idle_cpu_ms(host, idle_s, HOST_WATCHDOG)
        close_host(layout, host)
    finally:
        host.kill()
    return {"startupMs": frame["epochMs"] - host.started_ms, **standin_phases(host, transcript.read_lines(path)),
            **idle}


def idle_after_first_frame(launch, result: pathlib.Path, idle_s: float) -> dict:
    """Returns the idle CPU of a baseline or floor program kept open after
    the first frame that it writes to `result`, and of the floor's watchdog
    that it started then."""
    try:
        wait_for_result_line(result, launch, START_TIMEOUT_S)
        return idle_cpu_ms(launch, idle_s, FLOOR_WATCHDOG)
    finally:
        # Nothing of the programs' is measured after this: no need to close them gently.
        launch.kill()
        end_processes_named(FLOOR_WATCHDOG)


def run_baseline_idle(layout, idle_s: float) -> dict:
    result = layout.scratch / "baseline_window_idle.jsonl"
    result.unlink(missing_ok=True)
    launch = Launch(layout.baseline_window, ["--stay-open"],
                    {"TAVOLINIX_BENCH_RESULT": windows_path(result)})
    return idle_after_first_frame(launch, result, idle_s)


def run_floor_idle(layout, idle_s: float) -> dict:
    """Returns the idle CPU of floor_window.exe kept open after its first
    frame: the engine stand-in and its view running, with no host; and of
    the floor_watchdog.exe it starts after the frame's paint, as the host
    starts its watchdog."""
    result = layout.scratch / "floor_window_idle.jsonl"
    path = layout.scratch / "floor-idle-transcript.jsonl"
    result.unlink(missing_ok=True)
    path.unlink(missing_ok=True)
    launch = Launch(layout.floor_window, ["--stay-open", windows_path(layout.floor_watchdog)], {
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
