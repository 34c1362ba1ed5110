"""Start-up faults: Tavolinix started from a copy of dist/ that lacks one
part, or holds it as the wrong kind (a folder where a file belongs, a file
where a folder belongs), must end on its own, with the exit code of its
outcome, before any frame, and leave no process and no window behind.

Data (data/startup_faults.json):
  "outcomes": NAME -> {"exit": [codes], "transcript": [PATTERN...] (lines in
      this order), "output": [TEXT...] (lines that standard output and
      error must hold), "no_line": PATTERN (no transcript line matches)}.
  "cases": {"case": TEXT, "outcome": NAME, and one change of the copy:
      "remove": PATH | "folder_for": PATH (the file becomes an empty folder) |
      "file_for": PATH (the folder or file becomes a file of a few bytes of
      text)}, PATH relative to dist/.
  "timeout_seconds": for each case, a hang guard.
A case's script closes the window at once, so a host that started despite
the fault ends too, and the case fails on its exit code and its frame.
"""
import shutil
import time

from e2elib import matching

from .session import (CLOSE_WINDOW_NO_WINDOW, Deadline, HarnessFailed, HostProcess,
                      close_window, copy_dist, end_leftovers)

NOT_A_FILE_OF_ITS_KIND = b"not what this name promises\n"


def remove(path):
    if path.is_dir():
        shutil.rmtree(path)
    else:
        path.unlink()


def break_copy(dist, case: dict):
    """Applies the case's change to the copy of dist/ at `dist`."""
    if "remove" in case:
        remove(dist / case["remove"])
    elif "folder_for" in case:
        remove(dist / case["folder_for"])
        (dist / case["folder_for"]).mkdir()
    elif "file_for" in case:
        remove(dist / case["file_for"])
        (dist / case["file_for"]).write_bytes(NOT_A_FILE_OF_ITS_KIND)
    else:
        raise HarnessFailed(f"case {case['case']!r} changes nothing")


def outcome_problems(host: HostProcess, code: int, outcome: dict, context) -> list:
    problems = []
    if code not in outcome["exit"]:
        problems.append(f"exit code {code}, expected one of {outcome['exit']}")
    lines = host.lines()
    position = 0
    for pattern in outcome["transcript"]:
        found = next((index for index in range(position, len(lines))
                      if matching.mismatch(pattern, lines[index], context) is None), None)
        if found is None:
            problems.append(f"no transcript line matching {pattern} after line {position}")
            break
        position = found + 1
    unexpected = [line for line in lines
                  if matching.mismatch(outcome["no_line"], line, context) is None]
    if unexpected:
        problems.append(f"unexpected transcript line {unexpected[0]}")
    output = host.output_lines()
    for text in outcome["output"]:
        if text not in output:
            problems.append(f"no output line {text!r}")
    return problems + host.faults()


def run_case(context, case: dict, outcome: dict, folder, timeout: float) -> list:
    dist = copy_dist(context, folder / "dist")
    break_copy(dist, case)
    started = time.monotonic()
    host = HostProcess.start(context, "host", folder, ["close"], dist=dist)
    try:
        code = host.wait_exit(Deadline(timeout))
    except HarnessFailed as failure:
        host.stop()
        return [str(failure)]
    seconds = time.monotonic() - started
    match_context = matching.MatchContext(dist / "data" / "flutter_assets" / "assets")
    problems = outcome_problems(host, code, outcome, match_context)
    # A window lives only as long as its process, but a helper process could
    # hold one: ask the desktop too.
    if close_window(context, Deadline(timeout)) != CLOSE_WINDOW_NO_WINDOW:
        problems.append("a Tavolinix window was still open")
    problems += end_leftovers(context)
    print(f"  {case['case']:<46} exit {code:>5} (0x{code & 0xFFFFFFFF:X})  {seconds:5.1f} s  "
          f"{'ok' if not problems else 'FAILED'}")
    if not problems:
        shutil.rmtree(dist, ignore_errors=True)
    return problems


def run(context, data: dict, folder) -> list:
    """Runs every case; returns the problems found (none: passed)."""
    problems = []
    print(f"  {'case':<46} {'exit code':>16}  {'time':>7}")
    for index, case in enumerate(data["cases"], 1):
        case_folder = folder / f"{index:02d}"
        for problem in run_case(context, case, data["outcomes"][case["outcome"]], case_folder,
                                data["timeout_seconds"]):
            problems.append(f"{case['case']}: {problem}")
    return problems
