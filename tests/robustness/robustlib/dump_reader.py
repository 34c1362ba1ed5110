"""Crash dumps a support engineer can read: the host crashes as on a till
(started as the shell starts it, through a stand-in script command), writes
its minidump, and scripts/read-dump, given only the symbol folder (the paths
the dump recorded lie in this run's folders, which the reader is not told
about), names the exception, the function that raised it with its file and
line, and the host's frames down to wWinMain.

The dump's frames in Wine's system DLLs need those DLLs' images, as a till's
would: the reader gets the prefix's system folder with --images.

Each case is one row of CASES: the script command, the host's exit code, the
exception the reader must name, the function that must be the first frame in
our sources (with its source file and a text on the line in question; frames
above it in a runtime's abort or throw may be there), the frames of ours
(function and file, outermost last) that must follow below it, in order, each
in the module its file is built into, and whether its report is the example
docs/support.md shows (documented_report.py).
"""
import dataclasses
import pathlib
import re
import shutil
import subprocess
import sys

from . import documented_report
from .diagnostics import app_folder, finish, start_as_shell, without_watchdog
from .session import Deadline

ROOT = pathlib.Path(__file__).resolve().parents[3]
READ_DUMP = ROOT / "scripts" / "read-dump"
# A frame in the repository's sources (paths relative to its root).
OUR_SOURCE = re.compile(r" (host|standins)/\S+:\d+$")


@dataclasses.dataclass(frozen=True)
class Case:
    command: str
    exit_code: int
    exception: str
    function: str
    file: str
    line_text: str
    frames_below: tuple
    documented: bool = False


# The frames between the window's message and the process's entry.
MESSAGE_LOOP_FRAMES = (("RunUntilQuit", "host/entry/message_loop.cpp"),
                       ("wWinMain", "host/entry/main.cpp"))

# abort() and an uncaught throw come without an exception: the host records
# them from the crashing thread's own context, so the dump opens in its
# handler, above the runtime's frames and the code that aborted or threw. The
# captured context resumes after RtlCaptureContext, on the line below it.
CRASH_RECORD = ("DumpCrashHere", "host/diagnostics/crash_dump_writer.cpp", "EXCEPTION_RECORD record{};")

CASES = (
    Case("crash", 0xC0000005, "0xc0000005 EXCEPTION_ACCESS_VIOLATION, writing address 0x0",
         "WriteThroughNull", "standins/engine/script_commands.cpp", "*nowhere = 0;", MESSAGE_LOOP_FRAMES,
         documented=True),
    Case("abort", 3, "0xe0545801 Tavolinix: abort() (SIGABRT)", *CRASH_RECORD,
         # The signal handler ends in a tail call (no frame of its own), and
         # the stand-in's one-line Abort is inlined where its command runs.
         (("RunImmediateCommand", "standins/engine/script_commands.cpp"),) + MESSAGE_LOOP_FRAMES),
    Case("throw", 3, "0xe0545802 Tavolinix: std::terminate", *CRASH_RECORD,
         (("OnTerminate", "host/diagnostics/crash_dumps.cpp"),
          ("WindowProcedure", "host/window/win32_window_messages.cpp")) + MESSAGE_LOOP_FRAMES),
)


def module_of(file: str) -> str:
    """The module a source file of ours is built into."""
    return "flutter_windows.dll" if file.startswith("standins/engine/") else "Tavolinix.exe"


def source_line(case: Case) -> int:
    """The line of the case's source file that holds its text (so that an
    edit above it does not break the case)."""
    lines = (ROOT / case.file).read_text(encoding="utf-8").splitlines()
    matches = [number for number, line in enumerate(lines, 1) if case.line_text in line]
    if len(matches) != 1:
        raise AssertionError(f"{case.file}: {len(matches)} lines hold {case.line_text!r}")
    return matches[0]


def read_dump(context, dump: pathlib.Path) -> str:
    system = pathlib.Path(context.environment["WINEPREFIX"]) / "drive_c" / "windows" / "system32"
    result = subprocess.run([sys.executable, "-B", str(READ_DUMP), str(dump),
                             "--symbols", str(context.dist.parent / "symbols"),
                             "--images", str(system)],
                            env=context.environment, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        return f"read-dump exited with {result.returncode}: {result.stderr}"
    return result.stdout


def stack(report: str) -> list:
    """The frames of the report's stack, each 'module!function file:line'."""
    lines = report.splitlines()
    start = next((index for index, line in enumerate(lines) if line.startswith("Stack of")), None)
    if start is None:
        return []
    return [line.split(None, 1)[1] for line in lines[start + 1:] if line.startswith("  #")]


def names(frame: str, function: str) -> bool:
    """Whether FRAME ("module!function file:line") is FUNCTION's, in any namespace."""
    return re.search(rf"[!:]{re.escape(function)} ", frame) is not None


def check_report(case: Case, report: str) -> list:
    """The exception; the first frame in our sources is the case's function
    at its line (frames above it, in a runtime's abort or throw, are allowed);
    the host's frames follow below it in order."""
    problems = []
    if f"Exception: {case.exception}" not in report:
        problems.append(f"the exception is not named as {case.exception!r}")
    place = f"{case.file}:{source_line(case)}"
    frames = stack(report)
    ours = next((index for index, frame in enumerate(frames) if OUR_SOURCE.search(frame)), None)
    if ours is None or not names(frames[ours], case.function) or not frames[ours].endswith(place):
        first = frames[ours] if ours is not None else "none"
        problems.append(f"the first frame in our sources is {first!r}, not {case.function} at {place}")
    if "Faulting function: " + (frames[0] if frames else "?") not in report:
        problems.append("the faulting function is not the top frame")
    position = (ours or 0) + 1
    for function, file in case.frames_below:
        found = next((index for index in range(position, len(frames))
                      if names(frames[index], function)), None)
        if found is None:
            problems.append(f"no frame of {function} below frame {position}")
            continue
        module = module_of(file)
        if not frames[found].startswith(module + "!") or f" {file}:" not in frames[found]:
            problems.append(f"frame {frames[found]!r} is not {module}'s {function} in {file}")
        position = found + 1
    return problems


def run_case(context, data, folder, case: Case) -> list:
    crashes = app_folder(context) / "crashes"
    # The instance's own writer: a watchdog would end an abort with its code.
    host = start_as_shell(context, case.command, folder, [case.command], dist=without_watchdog(context, folder))
    code = finish(host, Deadline(data["timeout_seconds"]))
    problems = [] if code == case.exit_code else [f"exit code {code:#x}, not {case.exit_code:#x}"]
    dumps = sorted(crashes.glob("*.dmp")) if crashes.is_dir() else []
    if len(dumps) != 1:
        return problems + [f"{len(dumps)} dumps written, not 1"]
    report = read_dump(context, dumps[0])
    (folder / f"{case.command}.report.txt").write_text(report, encoding="utf-8")
    print("    " + report.replace("\n", "\n    "), flush=True)
    problems += check_report(case, report)
    if case.documented and not problems:
        problems += documented_report.check_or_write(report, data["rewrite_example"])
    return problems


def run(context, data: dict, folder) -> list:
    """Runs every case; returns the problems found (none: passed)."""
    problems = []
    for case in CASES:
        shutil.rmtree(app_folder(context), ignore_errors=True)
        found = run_case(context, data, folder / case.command, case)
        print(f"  {case.command:<10} {'ok' if not found else 'FAILED'}", flush=True)
        problems += [f"{case.command}: {problem}" for problem in found]
    return problems
