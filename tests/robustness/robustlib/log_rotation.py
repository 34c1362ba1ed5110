"""The log over many rotations in one instance's life: an instance started as
the shell starts it (no standard handles: its output goes to the log), with
no watchdog, whose engine chatters numbered lines past the size again and
again. Every other rotation is the instance's own (its periodic check), the
others a handoff's at its start, which the instance then follows.

After each rotation the kept files are all there (from the fourth on: five),
and no refusal is logged; at the end every chatter line is in exactly one
file, and only the oldest are gone (rotated out past the last kept file).
Then the instance crashes: with no watchdog it writes its dump and the
dump's line itself, and that line must reach the current tavolinix.log.

Data (data/log_rotation.json): "rotations"; "log_rotation_bytes" and
"log_files_kept" as the host names them; "timeout_seconds" for the whole run
(each rotation by the instance waits for its check, every 30 s).
"""
import os
import time

from .diagnostics import (ACCESS_VIOLATION, CHATTER_LINE_BYTES, app_folder, chatter_numbers, finish,
                          start_as_shell, without_watchdog)
from .session import Deadline, HarnessFailed, wait_until

FOLLOWED_FILE = "rotation-commands.txt"
REFUSAL = "log rotation: "
MARKER_SECONDS = 2


def kept_files(logs) -> list:
    return [logs / ("tavolinix.log" if index == 0 else f"tavolinix.{index}.log") for index in range(5)]


def identity(path):
    """The file's identity (its inode), None when it is missing."""
    try:
        return os.stat(path).st_ino
    except FileNotFoundError:
        return None


class Rotations:
    def __init__(self, context, data, folder, deadline):
        self.context = context
        self.data = data
        self.folder = folder
        self.deadline = deadline
        self.logs = app_folder(context) / "logs"
        self.current = self.logs / "tavolinix.log"
        self.followed = folder / FOLLOWED_FILE
        self.chattered = 0  # the stand-in's last chatter line number
        self.instance = None
        self.marked = 0.0

    def append(self, line: str) -> None:
        with open(self.followed, "a", encoding="utf-8") as commands:
            commands.write(line + "\n")

    def chatter(self, byte_count: int) -> int:
        """Has the engine write `byte_count` bytes of numbered lines; returns
        the last line's number."""
        self.append(f"chatter {byte_count}")
        self.chattered += -(-byte_count // CHATTER_LINE_BYTES)
        return self.chattered

    def in_current_log(self, number: int) -> bool:
        try:
            return number in chatter_numbers(self.current.read_text(encoding="utf-8", errors="replace"))
        except FileNotFoundError:
            return False

    def fill_and_rotate(self, by_handoff: bool, round_number: int) -> None:
        """Chatters past the size into the instance's current file and waits
        for the rotation (the instance's check, or a handoff's start), then
        until the instance writes into the new tavolinix.log."""
        before = identity(self.current)
        last = self.chatter(self.data["log_rotation_bytes"] + self.data["log_rotation_bytes"] // 10)
        wait_until(lambda: self.in_current_log(last), self.deadline, f"chatter line {last} in tavolinix.log")
        if by_handoff:
            handoff = start_as_shell(self.context, f"handoff-{round_number}", self.folder, [],
                                     arguments=[f"tavolinix://order/{round_number}"])
            code = finish(handoff, self.deadline)
            if code != 0:
                raise HarnessFailed(f"handoff {round_number} exited {code}: {handoff.output_lines()}")
        wait_until(lambda: identity(self.current) not in (None, before), self.deadline,
                   f"rotation {round_number}")
        # A line every few seconds until one reaches the new file: after a
        # handoff's rotation the instance writes into its old file (now
        # tavolinix.1.log) until its next check follows tavolinix.log.
        markers = []

        def followed() -> bool:
            if not markers or time.monotonic() - self.marked >= MARKER_SECONDS:
                markers.append(self.chatter(CHATTER_LINE_BYTES))
                self.marked = time.monotonic()
            return any(self.in_current_log(marker) for marker in markers)
        wait_until(followed, self.deadline, f"the instance to follow rotation {round_number}")

    def problems_after(self, round_number: int) -> list:
        problems = []
        kept = [path for path in kept_files(self.logs) if path.exists()]
        expected = min(round_number + 1, self.data["log_files_kept"])
        if len(kept) != expected:
            problems.append(f"after rotation {round_number}: {[path.name for path in kept]}, not {expected} files")
        strays = sorted(path.name for path in self.logs.iterdir() if path not in kept_files(self.logs))
        if strays:
            problems.append(f"after rotation {round_number}: other files in the log folder: {strays}")
        refusals = [line for path in kept for line in path.read_text(encoding="utf-8", errors="replace").splitlines()
                    if REFUSAL in line]
        if refusals:
            problems.append(f"after rotation {round_number}: {refusals[0]}")
        return problems

    def lines_problems(self) -> list:
        """Every chatter line in exactly one kept file, or gone only because
        it was older than everything kept."""
        seen = {}
        for path in kept_files(self.logs):
            if path.exists():
                for number in chatter_numbers(path.read_text(encoding="utf-8", errors="replace")):
                    seen.setdefault(number, []).append(path.name)
        doubled = {number: names for number, names in seen.items() if len(names) > 1}
        oldest_kept = min(seen, default=1)
        lost = [number for number in range(oldest_kept, self.chattered + 1) if number not in seen]
        problems = []
        if doubled:
            problems.append(f"chatter lines in more than one file: {dict(list(doubled.items())[:5])}")
        if lost:
            problems.append(f"{len(lost)} chatter lines lost among the kept ones, from {lost[0]}")
        print(f"    chatter lines 1 to {self.chattered}: {len(seen)} kept (from {oldest_kept}), "
              f"{oldest_kept - 1} rotated out")
        return problems

    def run(self) -> list:
        self.followed.parent.mkdir(parents=True, exist_ok=True)
        self.followed.write_text("", encoding="utf-8")
        dist = without_watchdog(self.context, self.folder)
        self.instance = start_as_shell(self.context, "instance", self.folder,
                                       ["snapshot", f"follow {FOLLOWED_FILE}"], dist=dist)
        wait_until(lambda: self.instance.of_type("snapshot"), self.deadline, "the instance's snapshot")
        problems = []
        for round_number in range(1, self.data["rotations"] + 1):
            self.fill_and_rotate(by_handoff=round_number % 2 == 0, round_number=round_number)
            problems += self.problems_after(round_number)
        problems += self.lines_problems()
        self.append("crash")
        code = finish(self.instance, self.deadline)
        if code != ACCESS_VIOLATION:
            problems.append(f"the crash ended the instance with {code:#x}, not {ACCESS_VIOLATION:#x}")
        current = self.current.read_text(encoding="utf-8", errors="replace")
        if "(in-process)" not in current or "minidump written to" not in current:
            elsewhere = [path.name for path in kept_files(self.logs)[1:]
                         if path.exists() and "(in-process)" in path.read_text(encoding="utf-8", errors="replace")]
            problems.append(f"the crash's line is not in tavolinix.log (found in: {elsewhere or 'no kept file'})")
        return problems


def run(context, data, folder) -> list:
    if context.launcher is None:
        raise HarnessFailed("log-rotation needs --start-as-shell")
    for sub in ("logs", "crashes"):
        path = app_folder(context) / sub
        for child in path.glob("*") if path.exists() else []:
            child.unlink()
    return Rotations(context, data, folder, Deadline(data["timeout_seconds"])).run()
