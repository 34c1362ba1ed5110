"""Reading the engine stand-in's transcript (JSON Lines) while the host writes it."""
import json
import pathlib
import time

from benchkit.wine import BenchError

# How often a wait looks at the transcript again. Figures never depend on it:
# they come from the lines' own clocks.
POLL_S = 0.005


def read_lines(path: pathlib.Path) -> list:
    """Returns the complete lines written so far (a line still being written is left out)."""
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        return []
    complete = text[:text.rfind("\n") + 1]
    return [json.loads(line) for line in complete.splitlines() if line.strip()]


def wait_for_line(path: pathlib.Path, line_type: str, launch, timeout_s: float) -> dict:
    """Returns the first line of type `line_type`; raises when the process ends
    without it or `timeout_s` passes."""
    deadline = time.monotonic() + timeout_s
    while True:
        for line in read_lines(path):
            if line.get("t") == line_type:
                return line
        if not launch.running():
            raise BenchError(f"the host exited ({launch.process.returncode}) before a {line_type} line")
        if time.monotonic() >= deadline:
            raise BenchError(f"no {line_type} line within {timeout_s} s")
        time.sleep(POLL_S)


def first_line(lines: list, line_type: str) -> dict:
    """Returns the first line of type `line_type`; raises when there is none."""
    for line in lines:
        if line.get("t") == line_type:
            return line
    raise BenchError(f"no {line_type} line in the transcript")


def loaded_epoch_ms(line: dict) -> float:
    """Returns when the stand-in library was loaded, on the system clock."""
    return line["epochMs"] - line["ms"]
