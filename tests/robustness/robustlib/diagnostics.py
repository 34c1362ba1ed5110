"""Diagnostics on a till: the log file and the crash dumps, with Tavolinix
started as the shell starts it (start_as_shell.exe: no console, no standard
handles) unless a case says otherwise.

Cases: a start and close with a handoff meanwhile (records, engine and channel
messages, whole lines from two processes, no argument text); a failed start;
a start with standard error redirected (no log); a log folder that cannot be
made and a read-only log (the app runs as without a log); rotation at the
size limit; a crash without a watchdog (one valid minidump written in-process, the
exception's exit code, the newest dumps kept); a rotation refused because a viewer holds the log (no
output lands anywhere but the logs); `throw` and `abort` (one dump each, the
runtime's exit code); the Restart Manager's session end (exit 0 by itself);
an engine chattering past the size with a handoff rotating in between (the
running instance's output stays bounded).

Data (data/diagnostics.json): "log_rotation_bytes", "log_files_kept",
"crash_dumps_kept" and "log_check_interval_ms" as the host names them;
"timeout_seconds" per case, "long_timeout_seconds" for those that write a
dump or wait for the host's log checks.
The log and dumps live in the Wine prefix's local application data (Wine
sets LOCALAPPDATA from the prefix), which each case empties first.
"""
import getpass
import pathlib
import re
import shutil
import stat
import time

from e2elib import wine

from .launch_storm import LINK_CHANNEL
from .session import (Deadline, HarnessFailed, HostProcess, copy_dist, end_idle_watchdogs_of_this_run,
                      end_watchdogs_of_other_runs, wait_until)

MARKER = "ORDER-TEXT-MARKER-7f3a"
ACCESS_VIOLATION = 0xC0000005
RECORD = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[pid (\d+)\] (.+)$")
# Lines of the engine and of the host's client wrapper: whole lines of their own.
MESSAGES = ("flutter_windows (stand-in): engine created.",
            "flutter_windows (stand-in): the application bundle is incomplete; no view.",
            "Failed to create view controller.",
            "Invalid method call; method name is not a string.",
            "Unable to construct method call from message on channel app.tavolinix/window")
UNDECODABLE_CALL = "send app.tavolinix/window 0102"
CHATTER = "flutter_windows (stand-in): chatter "
CHATTER_LINE_BYTES = 100
# The runtime's exit code after abort(), also the end of an uncaught C++ exception.
ABORT_EXIT_CODE = 3
REFUSED_RENAME = "log rotation: tavolinix.log could not be renamed to tavolinix.1.log (error "


def app_folder(context) -> pathlib.Path:
    """Returns %LOCALAPPDATA%\\Tavolinix of the prefix's user."""
    users = pathlib.Path(context.environment["WINEPREFIX"]) / "drive_c" / "users"
    return users / getpass.getuser() / "AppData" / "Local" / "Tavolinix"


def log_lines(folder: pathlib.Path) -> list:
    path = folder / "logs" / "tavolinix.log"
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


def records(lines: list) -> list:
    """Returns (pid, text) of the host's own records."""
    return [(int(match.group(1)), match.group(2)) for match in map(RECORD.match, lines) if match]


def torn_lines(lines: list) -> list:
    return [line for line in lines if not RECORD.match(line) and line not in MESSAGES]


def all_log_text(folder: pathlib.Path) -> str:
    return "".join(path.read_text(encoding="utf-8", errors="replace")
                   for path in sorted((folder / "logs").glob("tavolinix*.log")))


def chatter_numbers(text: str) -> set:
    return {int(number) for number in re.findall(re.escape(CHATTER) + r"(\d+) ", text)}


def hold_open(context, path: pathlib.Path, folder: pathlib.Path, deadline: Deadline):
    """Starts hold_file.exe on `path`; returns it and its marker (delete the
    marker to let go) once it holds the file."""
    if context.hold_file is None:
        raise HarnessFailed("diagnostics needs --hold-file")
    environment = context.process_environment()
    marker = folder / "held.marker"
    holder = wine.start(context.hold_file, [wine.windows_path(path, environment),
                                            wine.windows_path(marker, environment)],
                        environment, folder, folder / "hold_file.output.txt")
    wait_until(lambda: marker.exists() or holder.poll() is not None, deadline, "hold_file.exe")
    if not marker.exists():
        raise HarnessFailed(f"hold_file.exe could not open {path.name}")
    return holder, marker


def without_watchdog(context, folder: pathlib.Path) -> pathlib.Path:
    """Returns a copy of dist/ without the watchdog: its crashes are dumped
    by the instance itself, as when the watchdog cannot start. No watchdog
    left by an earlier suite or an earlier case may take the instance on
    meanwhile."""
    end_watchdogs_of_other_runs(context)
    end_idle_watchdogs_of_this_run(context)
    dist = copy_dist(context, folder / "dist")
    (dist / "Tavolinix Watchdog.exe").unlink()
    return dist


def start_as_shell(context, name, folder, script, **options) -> HostProcess:
    return HostProcess.start(context, name, folder, script, launcher=context.launcher, **options)


def finish(host: HostProcess, deadline: Deadline) -> int:
    """Waits for the launcher and returns the host's full exit code."""
    host.wait_exit(deadline)
    code = host.launched_exit_code()
    if code is None:
        raise HarnessFailed(f"{host.name}: the launcher printed no exit code: {host.output_lines()}")
    return code


def missing(texts, lines) -> list:
    return [f"no log line containing {text!r}" for text in texts
            if not any(text in line for line in lines)]


def start_handoff_and_close(context, data, folder, deadline) -> list:
    """Records, messages, whole lines from an instance and three handoffs
    writing at once, and no argument text anywhere in the log folder."""
    busy = [line for _ in range(150) for line in (UNDECODABLE_CALL, "sleep 10")]
    instance = start_as_shell(context, "instance", folder,
                              busy + [f"wait call {LINK_CHANNEL} 10000", "close"],
                              arguments=[f"tavolinix://order/{MARKER}"])
    wait_until(lambda: instance.of_type("frame"), deadline, "the instance's first frame")
    handoffs = [start_as_shell(context, f"handoff{index}", folder, [],
                               arguments=[f"tavolinix://order/{MARKER}/{index}"])
                for index in range(3)]
    problems = [f"{host.name} exited with {code}" for host in [*handoffs, instance]
                for code in [finish(host, deadline)] if code != 0]
    lines = log_lines(app_folder(context))
    problems += missing(["start: Tavolinix ", "Tavolinix.exe, 1 argument",
                         "single instance: started", "single instance: handed over",
                         "exit code 0", *MESSAGES[:1], *MESSAGES[3:]], lines)
    starts = [text for _, text in records(lines) if text.startswith("start: ")]
    if not all(re.match(r"start: Tavolinix \d+\.\d+\.\d+\+\d+, ", text) for text in starts):
        problems.append(f"a start record without the version: {starts}")
    pids = {pid for pid, _ in records(lines)}
    if len(pids) != 4:
        problems.append(f"records of {len(pids)} processes, not 4")
    problems += [f"torn line: {line!r}" for line in torn_lines(lines)]
    for path in (app_folder(context) / "logs").iterdir():
        if MARKER in path.read_text(encoding="utf-8", errors="replace"):
            problems.append(f"argument text in {path.name}")
    return problems


def failed_start(context, data, folder, deadline) -> list:
    """The bundle is missing: the reason and exit code 1 are in the log."""
    dist = copy_dist(context, folder / "dist")
    shutil.rmtree(dist / "data")
    host = start_as_shell(context, "host", folder, ["close"], dist=dist)
    code = finish(host, deadline)
    problems = [] if code == 1 else [f"exit code {code}, not 1"]
    return problems + missing(["start failed: ", "exit code 1", "Failed to create view controller.",
                               MESSAGES[1]], log_lines(app_folder(context)))


def redirected_output(context, data, folder, deadline) -> list:
    """Standard error to a file (as a script or a test starts it): no log."""
    host = HostProcess.start(context, "host", folder, ["close"])
    code = host.wait_exit(deadline)
    problems = [] if code == 0 else [f"exit code {code}"]
    if (app_folder(context) / "logs" / "tavolinix.log").exists():
        problems.append("a log file was written")
    if MESSAGES[0] not in host.output_lines():
        problems.append("the engine's message is not on the redirected standard error")
    return problems


def runs_as_without_log(context, folder, deadline) -> list:
    host = start_as_shell(context, "host", folder, ["snapshot", "close"])
    code = finish(host, deadline)
    problems = [] if code == 0 else [f"exit code {code}"]
    if not host.of_type("snapshot") or not host.of_type("destroy"):
        problems.append("the app did not run its script to the end")
    return problems


def unmakeable_log_folder(context, data, folder, deadline) -> list:
    """%LOCALAPPDATA%\\Tavolinix is a file: no folder can be made under it."""
    app_folder(context).write_text("not a folder\n", encoding="utf-8")
    try:
        return runs_as_without_log(context, folder, deadline)
    finally:
        app_folder(context).unlink()


def read_only_log(context, data, folder, deadline) -> list:
    """The log file is read-only: the app runs, the file stays as it was."""
    path = app_folder(context) / "logs" / "tavolinix.log"
    path.parent.mkdir(parents=True)
    path.write_text("kept as it is\n", encoding="utf-8")
    path.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)  # Wine: the read-only attribute
    problems = runs_as_without_log(context, folder, deadline)
    if path.read_text(encoding="utf-8") != "kept as it is\n":
        problems.append("the read-only log was written")
    path.chmod(stat.S_IRUSR | stat.S_IWUSR)
    return problems


def rotation(context, data, folder, deadline) -> list:
    """A full log is rotated at start: the files shift by one, the oldest
    goes, and their number stays."""
    logs = app_folder(context) / "logs"
    logs.mkdir(parents=True)
    kept = data["log_files_kept"]
    (logs / "tavolinix.log").write_bytes(b"full\n" * (data["log_rotation_bytes"] // 5 + 1))
    for index in range(1, kept):
        (logs / f"tavolinix.{index}.log").write_text(f"generation {index}\n", encoding="utf-8")
    problems = runs_as_without_log(context, folder, deadline)
    files = sorted(path.name for path in logs.iterdir())
    if len(files) != kept:
        problems.append(f"{len(files)} log files after rotation: {files}")
    if not (logs / "tavolinix.1.log").read_bytes().startswith(b"full\n"):
        problems.append("the full log did not become tavolinix.1.log")
    last = (logs / f"tavolinix.{kept - 1}.log").read_text(encoding="utf-8")
    if last != f"generation {kept - 2}\n":
        problems.append(f"the oldest kept file holds {last!r}")
    problems += missing(["exit code 0"], log_lines(app_folder(context)))
    if (logs / "tavolinix.log").stat().st_size >= data["log_rotation_bytes"]:
        problems.append("the new log is still full")
    return problems


def crash(context, data, folder, deadline) -> list:
    """An access violation on the window's thread: one valid minidump, its
    path in the log, the exception's exit code, the newest dumps kept."""
    crashes = app_folder(context) / "crashes"
    crashes.mkdir(parents=True)
    old = [crashes / f"tavolinix-2020010{index}-000000-1.dmp" for index in range(1, 8)]
    for path in old:
        path.write_bytes(b"MDMP older")
    host = start_as_shell(context, "host", folder, ["crash"], dist=without_watchdog(context, folder))
    code = finish(host, deadline)
    problems = [] if code == ACCESS_VIOLATION else [f"exit code {code:#x}, not {ACCESS_VIOLATION:#x}"]
    dumps = sorted(crashes.iterdir())
    new = [path for path in dumps if path not in old]
    if len(dumps) != data["crash_dumps_kept"] or len(new) != 1:
        problems.append(f"{len(dumps)} dumps ({len(new)} new) kept: {[path.name for path in dumps]}")
    elif new[0].read_bytes()[:4] != b"MDMP":
        problems.append("the new dump has no minidump header")
    else:
        print(f"    minidump: {new[0].name}, {new[0].stat().st_size} bytes")
        problems += missing(["minidump written to ", f"{new[0].name} (in-process)",
                             "watchdog: it could not be started"], log_lines(app_folder(context)))
    return problems


def refused_rotation(context, data, folder, deadline) -> list:
    """A viewer holds a full tavolinix.log without FILE_SHARE_DELETE: the
    rotation at start is refused (and recorded once, with its error), the
    running instance's check retries it, and every line of the run (records, the
    channel's and the engine's messages) is in a tavolinix*.log and in no
    other file the run created."""
    logs = app_folder(context) / "logs"
    logs.mkdir(parents=True)
    log = logs / "tavolinix.log"
    log.write_bytes(b"full\n" * (data["log_rotation_bytes"] // 5 + 1))
    folder.mkdir(parents=True)
    holder, marker = hold_open(context, log, folder, deadline)
    try:
        script = [line for _ in range(5) for line in (UNDECODABLE_CALL, "chatter 300", "snapshot")]
        host = start_as_shell(context, "host", folder, script + ["close"])
        code = finish(host, deadline)
    finally:
        marker.unlink(missing_ok=True)
        holder.wait(timeout=max(deadline.left(), 1))
    problems = [] if code == 0 else [f"exit code {code}"]
    text = all_log_text(app_folder(context))
    if text.count(MESSAGES[4]) != 5:
        problems.append(f"{text.count(MESSAGES[4])} of 5 channel messages in the logs")
    if chatter_numbers(text) != set(range(1, 16)):
        problems.append(f"engine lines in the logs: {sorted(chatter_numbers(text))}, not 1 to 15")
    if text.count(REFUSED_RENAME) != 1:
        problems.append(f"the refused rename is recorded {text.count(REFUSED_RENAME)} times, not once")
    elsewhere = [path for root in (folder, app_folder(context)) for path in root.rglob("*")
                 if path.is_file() and not (path.parent == logs and path.name.startswith("tavolinix"))]
    for path in elsewhere:
        content = path.read_bytes()
        if MESSAGES[4].encode() in content or CHATTER.encode() in content:
            problems.append(f"output of the host landed in {path.relative_to(path.parents[1])}")
    return problems + missing(["exit code 0"], text.splitlines())


def bounded_output(context, data, folder, deadline) -> list:
    """An instance whose engine chatters past the size in bursts, one check
    interval apart, with a handoff that rotates in between: at most the kept
    number of files, none larger than the size plus one burst, and the
    newest lines in tavolinix.log."""
    burst = data["log_rotation_bytes"] + data["log_rotation_bytes"] // 4
    pause = f"sleep {data['log_check_interval_ms'] + 5000}"
    script = [f"chatter {burst}", pause, f"chatter {burst}", "snapshot",
              f"wait call {LINK_CHANNEL} 30000", pause, "chatter 3000", "close"]
    instance = start_as_shell(context, "instance", folder, script)
    wait_until(lambda: instance.of_type("snapshot"), deadline, "the second burst")
    handoff = start_as_shell(context, "handoff", folder, [], arguments=["tavolinix://order/1"])
    problems = [f"{host.name} exited with {code}" for host in (handoff, instance)
                for code in [finish(host, deadline)] if code != 0]
    logs = app_folder(context) / "logs"
    files = sorted(logs.iterdir())
    if len(files) > data["log_files_kept"]:
        problems.append(f"{len(files)} log files: {[path.name for path in files]}")
    problems += [f"{path.name} holds {path.stat().st_size} bytes" for path in files
                 if path.stat().st_size > data["log_rotation_bytes"] + burst]
    last = 2 * -(-burst // CHATTER_LINE_BYTES) + 3000 // CHATTER_LINE_BYTES
    if last not in chatter_numbers((logs / "tavolinix.log").read_text(encoding="utf-8")):
        problems.append(f"the newest engine line ({last}) is not in tavolinix.log")
    return problems


def runtime_crash(command: str):
    def case(context, data, folder, deadline) -> list:
        """`throw` (through the window procedure) or `abort`: the process
        ends by itself with the runtime's exit code, leaving one dump and a
        log line naming it."""
        host = start_as_shell(context, "host", folder, [command], dist=without_watchdog(context, folder))
        code = finish(host, deadline)
        problems = [] if code == ABORT_EXIT_CODE else [f"exit code {code:#x}, not {ABORT_EXIT_CODE}"]
        crashes = app_folder(context) / "crashes"
        dumps = sorted(crashes.iterdir()) if crashes.exists() else []
        if len(dumps) != 1 or not dumps[0].name.endswith(".dmp"):
            return problems + [f"dumps: {[path.name for path in dumps]}, not one"]
        if dumps[0].read_bytes()[:4] != b"MDMP":
            problems.append("the dump has no minidump header")
        return problems + missing(["minidump written to ", f"{dumps[0].name} (in-process)"],
                                  log_lines(app_folder(context)))
    return case


def session_end_close_app(context, data, folder, deadline) -> list:
    """WM_ENDSESSION(TRUE) with ENDSESSION_CLOSEAPP, as the Restart Manager
    sends it: the process ends by itself with exit code 0, no close needed."""
    host = start_as_shell(context, "host", folder, ["sendmsg 0x0016 1 1"])
    code = finish(host, deadline)
    problems = [] if code == 0 else [f"exit code {code}"]
    return problems + missing(["exit code 0"], log_lines(app_folder(context)))


CASES = (
    ("start, handoffs and close", start_handoff_and_close),
    ("failed start", failed_start),
    ("standard error redirected", redirected_output),
    ("log folder cannot be made", unmakeable_log_folder),
    ("read-only log file", read_only_log),
    ("rotation at the size limit", rotation),
    ("crash", crash),
    ("refused rotation, nothing astray", refused_rotation),
    ("throw through the window", runtime_crash("throw")),
    ("abort", runtime_crash("abort")),
    ("session end, close app", session_end_close_app),
    ("bounded running output", bounded_output),
)


# Cases that wait for a minidump (Wine's dump writer is slow on a busy
# machine) or for the host's log checks.
LONG_CASES = ("crash", "throw through the window", "abort", "bounded running output")


def run(context, data: dict, folder) -> list:
    """Runs every case; returns the problems found (none: passed)."""
    if context.launcher is None:
        raise HarnessFailed("diagnostics needs --start-as-shell")
    problems = []
    for index, (name, case) in enumerate(CASES, 1):
        shutil.rmtree(app_folder(context), ignore_errors=True)
        if app_folder(context).is_file():
            app_folder(context).unlink()
        started = time.monotonic()
        try:
            seconds = data["long_timeout_seconds" if name in LONG_CASES else "timeout_seconds"]
            found = case(context, data, folder / f"{index:02d}", Deadline(seconds))
        except HarnessFailed as failure:
            found = [str(failure)]
        print(f"  {name:<32} {time.monotonic() - started:5.1f} s  {'ok' if not found else 'FAILED'}",
              flush=True)
        problems += [f"{name}: {problem}" for problem in found]
    if not problems:
        shutil.rmtree(app_folder(context), ignore_errors=True)
    return problems
