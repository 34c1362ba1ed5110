"""A crash and the till back: the host started as usual, taken on by its
watchdog, crashes once (the engine stand-in's `crash`, after `once`); the
watchdog dumps it from outside, ends it and starts it again. Measured per
round: the cold start to the first frame, and the time from the crash to the
restarted instance's first frame, in the same transcript.

The restarted instance is the watchdog's child, not the bench's: it is closed
through its window, and the round ends when its transcript says its window
is gone."""
import time

from benchkit import transcript
from benchkit.startup import START_TIMEOUT_S
from benchkit.wine import BenchError, Launch, windows_path

ONCE_MARKER = "restart.once"


def frames_by_process(lines: list) -> list:
    """Returns the first frame line of each process, in order."""
    seen, frames = set(), []
    for line in lines:
        if line.get("t") == "frame" and line["pid"] not in seen:
            seen.add(line["pid"])
            frames.append(line)
    return frames


def wait_for(condition, what: str, timeout_s: float):
    deadline = time.monotonic() + timeout_s
    while not (found := condition()):
        if time.monotonic() >= deadline:
            raise BenchError(f"no {what} within {timeout_s} s")
        time.sleep(transcript.POLL_S)
    return found


def run_crash_and_restart(layout) -> dict:
    path = layout.scratch / "restart-transcript.jsonl"
    script = layout.scratch / "restart.script"
    for stale in (path, layout.scratch / ONCE_MARKER):
        stale.unlink(missing_ok=True)
    # The snapshot line marks the moment of the crash: the command right after it.
    script.write_text(f"once {ONCE_MARKER}\nwatched 60000\nsnapshot\ncrash\n", encoding="utf-8")
    host = Launch(layout.host, [], {"TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
                                    "TAVOLINIX_STANDIN_SCRIPT": windows_path(script)})
    try:
        frames = wait_for(lambda: len(found := frames_by_process(transcript.read_lines(path))) >= 2 and found,
                          "first frame of a restarted instance", START_TIMEOUT_S * 2)
        lines = transcript.read_lines(path)
        crash = next(line for line in lines if line.get("t") == "snapshot" and line["pid"] == frames[0]["pid"])
        Launch(layout.close_window, [], {}).expect_exit(0, START_TIMEOUT_S)
        restarted = frames[1]["pid"]
        wait_for(lambda: any(line.get("t") == "destroy" and line["pid"] == restarted
                             for line in transcript.read_lines(path)),
                 "end of the restarted instance", START_TIMEOUT_S)
    finally:
        host.kill()
    return {"coldStartMs": frames[0]["epochMs"] - host.started_ms,
            "crashToFrameMs": frames[1]["epochMs"] - crash["epochMs"]}


def measure(layout, runs: int, log) -> list:
    samples = []
    for round_index in range(runs):
        samples.append(run_crash_and_restart(layout))
        log(f"crash and restart round {round_index + 1}/{runs}: crash to restarted first frame "
            f"{samples[-1]['crashToFrameMs']:.0f} ms, cold start {samples[-1]['coldStartMs']:.0f} ms")
    return samples
