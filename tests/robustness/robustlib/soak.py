"""The endurance run: a long stretch of a till's service, compressed. One soak
minute stands for an hour: 600 channel calls over the five methods, odd
calls, engine chatter, tray clicks and a menu choice from outside, second
launches handing over numbered links, a shell restart every few minutes, a
DPI change every other minute, and every ten minutes a fault of the rotation,
which the watchdog must bring the till back from (soak_schedule.py).

The harness times everything itself: the instance's script only waits for a
watchdog, takes a snapshot and follows a file (`follow`), and the harness
appends its calls and faults there. A restarted instance runs the same
script and starts following at the file's end, so it never replays what its
predecessor ran. Its checks and report: soak_report.py; the thresholds and
what they were chosen from: data/soak.json and docs/development.md.
"""
import os
import subprocess
import time

from e2elib import wine

from . import soak_report
from .diagnostics import app_folder, log_lines, start_as_shell
from .session import WATCHED, Deadline, HarnessFailed, HostProcess, wait_until
from .soak_sampler import Sampler
from .soak_schedule import WINDOW_CHANNEL, Schedule, link_text
from .watchdog import HOST, WATCHDOG, policy, run_tool

FOLLOWED_FILE = "soak-commands.txt"
# How long a sync call may go unanswered before the harness takes it that the
# instance had not yet started following when it was appended.
SYNC_SECONDS = 10
# Links launched into a fault are numbered from here, apart from the schedule's.
FAULT_LINKS_FROM = 100000
# Hang guards at the end: for the last fault's restart (a dump by the
# watchdog takes seconds under Wine), and for launches still waiting.
LAST_RESTART_SECONDS = 120
LAUNCHES_LEFT_SECONDS = 120


class Soak:
    def __init__(self, context, data: dict, folder, minutes: int, seed: int):
        self.context = context
        self.data = data
        self.folder = folder
        self.minutes = minutes
        self.seed = seed
        self.followed = folder / FOLLOWED_FILE
        self.host = None
        self.seen = 0  # transcript lines looked at
        self.pid = None  # the instance that follows now; None during a restart
        self.known_pids = set()  # instances seen to follow
        self.sent = []  # {"pid", "method", "kind", "at" (epoch ms)}, in order
        self.sent_count = {}  # pid -> calls sent to it
        self.replies = {}  # pid -> [reply line]
        self.faults = []  # {"command", "pid", "at", "restarted", "seconds"}
        self.launches = {}  # link number -> Popen of a launch still running
        self.launch_hosts = {}  # link number -> HostProcess
        self.skipped = {}  # kind -> events not run while no instance followed
        self.tray_events = []
        self.tray_failures = []
        self.snapshots = {}  # pid -> [snapshot line]
        self.frame_epoch = {}  # pid -> epochMs of its first frame
        self.pending_sync = None  # (pid, Deadline) of an unanswered sync call
        self.fault_links = FAULT_LINKS_FROM
        self.close_code = None
        self.watchdog_lines_before_close = 0

    # The followed file: one write per line, appended as a whole.
    def append(self, line: str) -> float:
        with open(self.followed, "ab") as commands:
            commands.write((line + "\n").encode("utf-8"))
        return time.time() * 1000

    def call(self, method: str, argument: str, kind: str, pid=None) -> None:
        pid = self.pid if pid is None else pid
        at = self.append(f"invoke {WINDOW_CHANNEL} {method} {argument}".rstrip())
        self.sent.append({"pid": pid, "method": method, "kind": kind, "at": at})
        self.sent_count[pid] = self.sent_count.get(pid, 0) + 1

    def calls_by_pid(self) -> dict:
        calls = {}
        for call in self.sent:
            calls.setdefault(call["pid"], []).append(call)
        return calls

    # The transcript.
    def read_transcript(self) -> None:
        lines = self.host.lines()
        for line in lines[self.seen:]:
            kind = line.get("t")
            pid = line.get("pid")
            if kind == "reply" and line.get("channel") == WINDOW_CHANNEL:
                self.replies.setdefault(pid, []).append(line)
            elif kind == "frame":
                self.frame_epoch.setdefault(pid, line["epochMs"])
            elif kind == "snapshot":
                self.snapshots.setdefault(pid, []).append(line)
            elif kind == "call" and line.get("channel") == WINDOW_CHANNEL and line.get("method") == "onTrayEvent":
                self.tray_events.append(line.get("args"))
        self.seen = len(lines)

    def all_answered(self, pid) -> bool:
        return len(self.replies.get(pid, [])) >= self.sent_count.get(pid, 0)

    def wait_answered(self, seconds: float) -> None:
        """Waits (bounded) until every call sent to the instance has its reply."""
        deadline = Deadline(seconds)
        while not deadline.passed():
            self.read_transcript()
            if self.all_answered(self.pid):
                return
            time.sleep(0.02)

    def look_for_instance(self) -> bool:
        """While no instance follows: once a new one has taken its snapshot
        (the same tick starts its following), a sync call confirms that it
        follows from before this harness's next line; then calls go on.
        Returns whether an instance follows now."""
        self.read_transcript()
        if self.pending_sync is not None:
            pid, deadline = self.pending_sync
            if self.all_answered(pid):
                self.pid = pid
                self.pending_sync = None
            elif deadline.passed():
                # Appended a moment before the instance began following: it
                # never ran, so it is sent again.
                index = max(i for i, call in enumerate(self.sent) if call["pid"] == pid and call.get("sync"))
                del self.sent[index]
                self.sent_count[pid] -= 1
                self.sync(pid)
            return self.pid is not None
        fresh = [pid for pid in self.snapshots if pid not in self.known_pids]
        if fresh:
            pid = fresh[0]
            self.known_pids.add(pid)
            if self.faults:
                fault = self.faults[-1]
                fault["restarted"] = pid
                fault["seconds"] = (self.frame_epoch.get(pid, fault["at"]) - fault["at"]) / 1000
            self.sync(pid)
        return False

    def sync(self, pid) -> None:
        self.call("isFullscreen", "", "success", pid=pid)
        self.sent[-1]["sync"] = True
        self.pending_sync = (pid, Deadline(SYNC_SECONDS))

    # What happens.
    def run_event(self, kind: str, detail) -> None:
        if kind == "launch":
            self.launch(detail)
            return
        if self.pid is None:
            self.skipped[kind] = self.skipped.get(kind, 0) + 1
            return
        if kind == "call":
            self.call(detail[0], detail[1], "success")
        elif kind == "odd":
            self.call(*detail)
        elif kind == "chatter":
            self.append(f"chatter {detail}")
        elif kind == "snapshot":
            self.append("snapshot")
            answered = sum(len(replies) for replies in self.replies.values())
            print(f"  soak minute {detail}: instance {self.pid}, {answered} replies so far, "
                  f"{len(self.faults)} faults", flush=True)
        elif kind == "shell-restart":
            self.append("shell-restart")
        elif kind == "dpi":
            self.append(f"dpichanged {detail}")
        elif kind in ("tray-click", "tray-menu"):
            self.tray(kind)
        elif kind == "fault":
            self.fault(detail)

    def tray(self, kind: str) -> None:
        """A click on the icon, or a menu choice, from outside (demo_driver),
        with the icon shown first through the channel, as the app does."""
        self.call("initTray", "", "success")
        self.wait_answered(30)
        steps = [["tray-click"]] if kind == "tray-click" else [["tray-menu"], ["choose-menu-item", "1"]]
        for step in steps:
            result = subprocess.run(["wine", str(self.context.demo_driver), *step],
                                    env=self.context.process_environment(), cwd=self.folder,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            if result.returncode != 0:
                self.tray_failures.append(f"demo_driver {' '.join(step)} exited {result.returncode}: "
                                          f"{result.stderr.decode('utf-8', 'replace').strip()}")
                return

    def fault(self, fault: dict) -> None:
        # Every call sent so far answered first: what the fault takes with it
        # is then only the fault itself.
        self.wait_answered(60)
        at = self.append("snapshot")
        self.append(fault["command"])
        self.faults.append({"command": fault["command"], "pid": self.pid, "at": at, "restarted": None,
                            "seconds": None})
        self.pid = None
        # A launch at once: it meets the restart, or the hang.
        self.fault_links += 1
        self.launch(self.fault_links)

    def launch(self, number: int) -> None:
        host = HostProcess.start(self.context, f"launch-{number}", self.folder / "launches", [],
                                 arguments=[link_text(number)])
        self.launch_hosts[number] = host
        self.launches[number] = host.process

    def reap_launches(self) -> None:
        for number, process in list(self.launches.items()):
            if process.poll() is not None:
                del self.launches[number]

    def launching(self) -> set:
        """The Unix pids of the launches still running (for the sampler's thread)."""
        return {process.pid for process in list(self.launches.values())}

    def run(self) -> list:
        schedule = Schedule(self.minutes, self.data, self.seed)
        self.followed.write_bytes(b"")
        self.host = start_as_shell(self.context, "till", self.folder,
                                   [WATCHED, "snapshot", f"follow {FOLLOWED_FILE}"])
        wait_until(self.look_for_instance, Deadline(120), "the first instance to follow the commands")
        started = time.monotonic()
        with Sampler(self.context, self.launching) as sampler:
            for second, kind, detail in schedule.events:
                while time.monotonic() - started < second:
                    if self.pid is None:
                        self.look_for_instance()
                    time.sleep(0.005)
                if self.pid is None:
                    self.look_for_instance()
                self.run_event(kind, detail)
                self.reap_launches()
            try:
                wait_until(lambda: self.pid is not None or self.look_for_instance(), Deadline(LAST_RESTART_SECONDS),
                           "the last restart")
            except HarnessFailed:
                pass  # the report says which fault was not restarted, and that nothing could be closed
            if self.pid is not None:
                self.wait_answered(60)
            launches_left = Deadline(LAUNCHES_LEFT_SECONDS)
            while self.launches and not launches_left.passed():
                self.reap_launches()
                time.sleep(0.1)
            if self.pid is not None:
                self.close()
        self.read_transcript()
        return soak_report.report(self, sampler, time.monotonic() - started)

    # The end.
    def watchdog_lines(self) -> list:
        """The watchdog's lines in the current log file."""
        return [line for line in log_lines(app_folder(self.context)) if "] watchdog: " in line]

    def close(self) -> None:
        """Closes the till as a user would and waits for everything of ours to end."""
        self.watchdog_lines_before_close = len(self.watchdog_lines())
        self.close_code = run_tool(self.context)
        closed = Deadline(120)
        while wine.processes_of_run(self.context.token, {HOST, WATCHDOG}) and not closed.passed():
            time.sleep(0.1)

    def closed_cleanly(self) -> bool:
        # An orderly end with exit code 0 is the one end the watchdog leaves
        # unlogged; any other would have a line and a restart.
        return (self.close_code == 0 and self.last_instance_destroyed()
                and not self.watchdog_lines()[self.watchdog_lines_before_close:]
                and not wine.processes_of_run(self.context.token, {HOST, WATCHDOG}))

    def close_figure(self) -> str:
        if self.close_code is None:
            return "no instance ran to be closed: the last fault was not restarted"
        left = len(wine.processes_of_run(self.context.token, {HOST, WATCHDOG}))
        after = self.watchdog_lines()[self.watchdog_lines_before_close:]
        return (f"close_window {self.close_code}, the last instance "
                f"{'destroyed its view' if self.last_instance_destroyed() else 'did not close'}, "
                f"{len(after)} watchdog lines after it, {left} processes left")

    def last_instance_destroyed(self) -> bool:
        return any(line.get("t") == "destroy" and line.get("pid") == self.pid for line in self.host.lines())

    def long_lived_instances(self) -> set:
        """The pids whose minute snapshots span the threshold's soak minutes."""
        span_ms = self.data["checks"]["long_lived_soak_minutes"] * self.data["seconds_per_soak_minute"] * 1000
        return {pid for pid, lines in self.snapshots.items()
                if lines[-1]["epochMs"] - lines[0]["epochMs"] >= span_ms * 0.9}


def run(context, data, folder) -> list:
    if context.demo_driver is None:
        raise HarnessFailed("soak needs --demo-driver")
    with policy(context, data["policy"]):
        return Soak(context, data, folder, data["minutes"], data["seed"]).run()
