"""The endurance run: a long stretch of a till's service, compressed. One soak
minute stands for an hour: 600 channel calls over the five methods, odd
calls, engine chatter, tray clicks and a menu choice from outside, second
launches handing over numbered links, a shell restart every few minutes, a
DPI change every other minute, and every ten minutes a fault of the rotation,
which the watchdog must bring the till back from.

The harness times everything itself: the instance's script only waits for a
watchdog, takes a snapshot and follows a file (`follow`), and the harness
appends its calls and faults there. A restarted instance runs the same
script and starts following at the file's end, so it never replays what its
predecessor ran.

At the end, each check prints its figure and PASS or FAIL (see CHECKS in
data/soak.json for the thresholds and what they were chosen from).
"""
import os
import random
import statistics
import subprocess
import threading
import time

from e2elib import wine
from e2elib.matching import std_string_hex

from .diagnostics import app_folder, log_lines, start_as_shell
from .launch_storm import LINK_CHANNEL
from .session import WATCHED, Deadline, HarnessFailed, HostProcess, wait_until
from .watchdog import HOST, SETTLED_SECONDS, WATCHDOG, policy, process_ages, run_tool

WINDOW_CHANNEL = "app.tavolinix/window"
FOLLOWED_FILE = "soak-commands.txt"
# The five methods and their arguments; every one of them succeeds.
CALLS = [("isFullscreen", ""), ("toggleFullscreen", ""), ("initTray", ""), ("destroyTray", ""),
         ("playSound", '"sounds/new_order.wav"')]
TRAY_METHODS = {"initTray", "destroyTray"}
# Calls the host must refuse: (method, JSON argument, the reply's kind).
ODD_CALLS = [("openTheDrawer", "", "notimplemented"), ("isfullscreen", "", "notimplemented"),
             ("playSound", "", "error"), ("playSound", "42", "error"),
             ("playSound", '"../../Windows/win.ini"', "error"), ("playSound", '"C:\\\\x.wav"', "error")]
SAMPLE_SECONDS = 0.5
# How long a sync call may go unanswered before the harness takes it that the
# instance had not yet started following when it was appended.
SYNC_SECONDS = 10


def link_text(number: int) -> str:
    return f"tavolinix://order/{number}?table={number % 40 + 1}"


class Schedule:
    """What happens when, from the seed: (second, kind, detail), in order."""

    def __init__(self, minutes: int, data: dict, seed: int):
        generator = random.Random(seed)
        minute_seconds = data["seconds_per_soak_minute"]
        per_minute = data["per_soak_minute"]
        events = []
        faults = data["faults"]
        link = 0
        for minute in range(minutes):
            start = minute * minute_seconds
            calls = per_minute["calls"]
            for index in range(calls):
                events.append((start + index * minute_seconds / calls, "call", generator.choice(CALLS)))
            for _ in range(per_minute["odd_calls"]):
                events.append((start + generator.uniform(0, minute_seconds), "odd", generator.choice(ODD_CALLS)))
            chunk = per_minute["chatter_bytes"] // per_minute["chatter_chunks"]
            for _ in range(per_minute["chatter_chunks"]):
                events.append((start + generator.uniform(0, minute_seconds), "chatter", chunk))
            for _ in range(per_minute["tray_clicks"]):
                events.append((start + generator.uniform(0, minute_seconds), "tray-click", None))
            for _ in range(per_minute["menu_choices"]):
                events.append((start + generator.uniform(0, minute_seconds), "tray-menu", None))
            for _ in range(per_minute["launches"]):
                link += 1
                events.append((start + generator.uniform(0, minute_seconds), "launch", link))
            events.append((start + minute_seconds * 0.05, "snapshot", None))
            if minute % data["shell_restart_every"] == data["shell_restart_every"] - 1:
                events.append((start + minute_seconds * 0.4, "shell-restart", None))
            if minute % data["dpi_change_every"] == data["dpi_change_every"] - 1:
                dpi = data["dpi_changes"][(minute // data["dpi_change_every"]) % len(data["dpi_changes"])]
                events.append((start + minute_seconds * 0.6, "dpi", dpi))
            if minute % data["fault_every"] == data["fault_every"] - 1:
                fault = faults[(minute // data["fault_every"]) % len(faults)]
                events.append((start + minute_seconds * 0.5, "fault", fault))
        self.events = sorted(events, key=lambda event: event[0])
        self.links = link


class Sampler:
    """Counts instances and settled watchdogs, and reads each instance's
    thread count, every SAMPLE_SECONDS on a thread of its own."""

    def __init__(self, context, launches: dict):
        self.context = context
        self.launches = launches
        self.most_instances = 0
        self.most_watchdogs = 0
        self.threads = {}  # Unix pid -> most threads seen
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._sample, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopped.set()
        self.thread.join()

    def _sample(self):
        while not self.stopped.wait(SAMPLE_SECONDS):
            launching = {process.pid for process in list(self.launches.values())}
            instances = [pid for pid, _ in wine.processes_of_run(self.context.token, {HOST})
                         if pid not in launching]
            self.most_instances = max(self.most_instances, len(instances))
            for pid in instances:
                try:
                    count = len(os.listdir(f"/proc/{pid}/task"))
                except OSError:
                    continue
                self.threads[pid] = max(self.threads.get(pid, 0), count)
            settled = [pid for pid, age in process_ages(self.context, WATCHDOG) if age >= SETTLED_SECONDS]
            self.most_watchdogs = max(self.most_watchdogs, len(settled))


class Soak:
    def __init__(self, context, data: dict, folder, minutes: int, seed: int):
        self.context = context
        self.data = data
        self.folder = folder
        self.minutes = minutes
        self.seed = seed
        self.followed = folder / FOLLOWED_FILE
        self.followed.write_bytes(b"")
        self.descriptor = os.open(self.followed, os.O_WRONLY | os.O_APPEND)
        self.host = None
        self.seen = 0  # transcript lines looked at
        self.pid = None  # the instance that follows now; None during a restart
        self.sent = []  # {"pid", "method", "kind", "at"}
        self.replies = {}  # pid -> [reply line]
        self.faults = []  # {"command", "pid", "at", "restarted", "seconds"}
        self.launches = {}  # link number -> Popen of its launch
        self.launch_hosts = {}  # link number -> HostProcess
        self.skipped = {}  # kind -> events not run: no instance was following
        self.tray_events = []
        self.tray_failures = []
        self.snapshots = {}  # pid -> [snapshot line]
        self.pending_sync = None
        self.frame_epoch = {}  # pid -> epochMs of its first frame
        # Links launched into a fault, numbered apart from the schedule's.
        self.extra_links = 100000
        self.frame_seen_before = set()
        self.watchdog_lines_before = 0

    # The followed file.
    def append(self, line: str) -> float:
        os.write(self.descriptor, (line + "\n").encode("utf-8"))
        return time.time() * 1000

    def call(self, method: str, argument: str, kind: str) -> None:
        at = self.append(f"invoke {WINDOW_CHANNEL} {method} {argument}".rstrip())
        self.sent.append({"pid": self.pid, "method": method, "kind": kind, "at": at})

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

    def answered(self, pid) -> int:
        return len(self.replies.get(pid, []))

    def expected_replies(self, pid) -> int:
        return sum(1 for call in self.sent if call["pid"] == pid)

    def wait_answered(self, seconds: float) -> None:
        """Waits (bounded) until every call sent to the instance has its reply."""
        deadline = Deadline(seconds)
        while not deadline.passed():
            self.read_transcript()
            if self.answered(self.pid) >= self.expected_replies(self.pid):
                return
            time.sleep(0.02)

    def look_for_restart(self) -> None:
        """During a restart: once a new instance has taken its snapshot (and
        so follows the file), a sync call confirms it follows from before
        this harness's next line; then calls go on."""
        self.read_transcript()
        if self.pending_sync is not None:
            pid, deadline = self.pending_sync
            if self.answered(pid) >= self.expected_replies(pid):
                self.pid = pid
                self.pending_sync = None
            elif deadline.passed():
                # Appended before the instance had started following: never
                # run, so sent again.
                self.sent = [call for call in self.sent if not (call["pid"] == pid and call.get("sync"))]
                self.sync(pid)
            return
        fault = self.faults[-1]
        fresh = [pid for pid in self.snapshots if pid != fault["pid"] and pid not in self.frame_seen_before]
        if not fresh:
            return
        pid = fresh[0]
        fault["restarted"] = pid
        fault["seconds"] = (self.frame_epoch.get(pid, fault["at"]) - fault["at"]) / 1000
        self.frame_seen_before.add(pid)
        self.sync(pid)

    def sync(self, pid) -> None:
        at = self.append(f"invoke {WINDOW_CHANNEL} isFullscreen")
        self.sent.append({"pid": pid, "method": "isFullscreen", "kind": "success", "at": at, "sync": True})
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
        elif kind == "shell-restart":
            self.append("shell-restart")
        elif kind == "dpi":
            self.append(f"dpichanged {detail}")
        elif kind in ("tray-click", "tray-menu"):
            self.tray(kind)
        elif kind == "fault":
            self.fault(detail)

    def tray(self, kind: str) -> None:
        # The icon first, through the channel: the application shows it.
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
        self.read_transcript()
        at = self.append("snapshot")
        self.append(fault["command"])
        self.faults.append({"command": fault["command"], "pid": self.pid, "at": at, "restarted": None,
                            "seconds": None})
        self.pid = None
        # A launch at once: it meets the restart, or the hang.
        self.extra_links += 1
        self.launch(self.extra_links)

    def launch(self, number: int) -> None:
        link = link_text(number)
        host = HostProcess.start(self.context, f"launch-{number}", self.folder / "launches", [],
                                 arguments=[link])
        self.launch_hosts[number] = host
        self.launches[number] = host.process

    def reap_launches(self) -> None:
        for number, process in list(self.launches.items()):
            if process.poll() is not None:
                del self.launches[number]

    def run(self) -> list:
        schedule = Schedule(self.minutes, self.data, self.seed)
        script = [WATCHED, "snapshot", f"follow {FOLLOWED_FILE}"]
        self.host = start_as_shell(self.context, "till", self.folder, script)
        pid = wait_until(lambda: self.read_transcript() or next(iter(self.snapshots), None), Deadline(120),
                         "the first instance's snapshot")
        self.frame_seen_before.add(pid)
        self.sync(pid)
        started = time.monotonic()
        with Sampler(self.context, self.launches) as sampler:
            for second, kind, detail in schedule.events:
                while time.monotonic() - started < second:
                    self.step_between_events()
                    time.sleep(0.005)
                if self.pending_sync is not None or self.pid is None:
                    self.look_for_restart()
                self.run_event(kind, detail)
                self.reap_launches()
            wait_until(lambda: self.step_between_events() or self.pid is not None, Deadline(240),
                       "the last restart")
            self.wait_answered(60)
            launches_left = Deadline(300)
            while self.launches and not launches_left.passed():
                self.reap_launches()
                time.sleep(0.1)
            self.watchdog_lines_before = len(self.watchdog_lines())
            close = run_tool(self.context)
            closed = Deadline(120)
            while wine.processes_of_run(self.context.token, {HOST, WATCHDOG}) and not closed.passed():
                time.sleep(0.1)
        self.read_transcript()
        return self.report(schedule, sampler, close, time.monotonic() - started)

    def step_between_events(self) -> bool:
        if self.pid is None or self.pending_sync is not None:
            self.look_for_restart()
        return False

    # The checks.
    def report(self, schedule, sampler, close_code: int, elapsed: float) -> list:
        checks = self.data["checks"]
        results = []

        def check(name: str, passed: bool, figure: str) -> None:
            results.append((name, passed, figure))

        wrong = []
        for pid in {call["pid"] for call in self.sent}:
            calls = [call for call in self.sent if call["pid"] == pid]
            replies = self.replies.get(pid, [])
            if len(replies) != len(calls):
                wrong.append(f"pid {pid}: {len(calls)} calls, {len(replies)} replies")
            for call, reply in zip(calls, replies):
                if reply.get("method") != call["method"] or reply.get("kind") != call["kind"]:
                    wrong.append(f"pid {pid}: {call['method']} answered {reply.get('method')} {reply.get('kind')}")
                    break
        odd = sum(1 for call in self.sent if call["kind"] != "success")
        check("every call answered exactly once with the expected kind", not wrong,
              f"{len(self.sent)} calls ({odd} odd), skipped while restarting: {self.skipped}; " + "; ".join(wrong[:5]))

        delivered = {}
        for line in self.host.lines():
            if line.get("t") == "call" and line.get("channel") == LINK_CHANNEL:
                delivered[line.get("hex")] = delivered.get(line.get("hex"), 0) + 1
        lost = []
        for number, launch in self.launch_hosts.items():
            link = link_text(number)
            code = launch.process.returncode
            count = delivered.get(std_string_hex(link), 0)
            loud = code not in (0, None) and launch.output_lines()
            if not ((code == 0 and count == 1) or (loud and count == 0)) or launch.of_type("engine"):
                lost.append(f"link {number}: launch exit {code}, delivered {count} times")
        check("every link delivered exactly once, its launch exiting 0 (or failing loudly)", not lost,
              f"{len(self.launch_hosts)} launches; " + "; ".join(lost[:5]))

        unrestarted = [fault["command"] for fault in self.faults if fault["restarted"] is None]
        check("every fault followed by a restarted first frame", not unrestarted,
              ", ".join(f"{fault['command']}: {fault['seconds']:.1f} s" if fault["seconds"] is not None
                        else f"{fault['command']}: no restart" for fault in self.faults) or "no fault")

        check("never two instances at a sample", sampler.most_instances <= 1,
              f"at most {sampler.most_instances} instance(s)")
        check("never two watchdogs at a sample", sampler.most_watchdogs <= 1,
              f"at most {sampler.most_watchdogs} settled watchdog(s)")

        long_lived = self.long_lived_instances()
        memory = {pid: max(line["pagefileBytes"] for line in lines) for pid, lines in self.snapshots.items()
                  if pid in long_lived}
        most_memory = max(memory.values(), default=0)
        check(f"committed memory of each instance that lived {checks['long_lived_soak_minutes']} soak minutes "
              f"below {checks['committed_bytes_below']:,} bytes", most_memory < checks["committed_bytes_below"],
              ", ".join(f"pid {pid}: {value:,}" for pid, value in memory.items()) or "no instance lived so long")
        most_threads = max(sampler.threads.values(), default=0)
        check(f"threads of an instance below {checks['threads_below']}", most_threads < checks["threads_below"],
              f"at most {most_threads} (Wine's own threads included)")

        folder = app_folder(self.context)
        logs = sorted((folder / "logs").glob("*")) if (folder / "logs").exists() else []
        largest = max((path.stat().st_size for path in logs), default=0)
        dumps = sorted((folder / "crashes").glob("*.dmp")) if (folder / "crashes").exists() else []
        check(f"log folder within {checks['log_files_at_most']} files of at most {checks['log_file_bytes_at_most']:,} "
              f"bytes, crash folder within {checks['dumps_at_most']} dumps",
              len(logs) <= checks["log_files_at_most"] and largest <= checks["log_file_bytes_at_most"]
              and len(dumps) <= checks["dumps_at_most"],
              f"{len(logs)} log files, the largest {largest:,} bytes; {len(dumps)} dumps")

        ours, tray = self.latency_tenths()
        ratio = ours[1] / ours[0] if ours[0] else 0.0
        check(f"reply latency of the last tenth at most {checks['latency_ratio_at_most']} x the first's "
              f"(the tray methods apart)", ratio <= checks["latency_ratio_at_most"],
              f"medians {ours[0]:.1f} -> {ours[1]:.1f} ms ({ratio:.2f}); tray methods {tray[0]:.1f} -> "
              f"{tray[1]:.1f} ms ({tray[1] / tray[0] if tray[0] else 0:.2f}): Wine's notification area")

        after_close = self.watchdog_lines()[self.watchdog_lines_before:]
        left = wine.processes_of_run(self.context.token, {HOST, WATCHDOG})
        last = self.faults[-1]["restarted"] if self.faults else next(iter(self.snapshots), None)
        destroyed = any(line.get("t") == "destroy" and line.get("pid") == last for line in self.host.lines())
        check("nothing of ours left after the final orderly close, which exits 0",
              close_code == 0 and not left and destroyed and not after_close,
              f"close_window {close_code}, last instance {'destroyed its view' if destroyed else 'did not close'}, "
              f"{len(left)} left running")
        check("tray clicks and menu choices from outside reached the application",
              not self.tray_failures and self.tray_events.count("trayIconClicked") >= 1,
              f"{self.tray_events.count('trayIconClicked')} clicks, {self.tray_events.count('openApp')} menu "
              f"choices; " + "; ".join(self.tray_failures[:3]))

        print(f"  soak: {self.minutes} soak minutes in {elapsed:.0f} s, seed {self.seed}, "
              f"{len(self.faults)} faults, {len(self.launch_hosts)} launches")
        for name, passed, figure in results:
            print(f"  {'PASS' if passed else 'FAIL'}  {name}: {figure}")
        return [f"{name}: {figure}" for name, passed, figure in results if not passed]

    def watchdog_lines(self) -> list:
        """The watchdog's lines in the current log file."""
        return [line for line in log_lines(app_folder(self.context)) if "] watchdog: " in line]

    def long_lived_instances(self) -> set:
        """The pids whose snapshots span the threshold's soak minutes."""
        span_ms = self.data["checks"]["long_lived_soak_minutes"] * self.data["seconds_per_soak_minute"] * 1000
        return {pid for pid, lines in self.snapshots.items()
                if lines[-1]["epochMs"] - lines[0]["epochMs"] >= span_ms * 0.9}

    def latency_tenths(self):
        """Median reply latency (ms) of the first and last tenth of the calls:
        the host's own methods, and the tray methods apart."""
        answered = []
        for pid in {call["pid"] for call in self.sent}:
            calls = [call for call in self.sent if call["pid"] == pid]
            answered += [(call, reply["epochMs"] - call["at"]) for call, reply in zip(calls, self.replies.get(pid, []))]
        answered.sort(key=lambda pair: pair[0]["at"])

        def tenths(pairs):
            if len(pairs) < 10:
                return 0.0, 0.0
            tenth = len(pairs) // 10
            return (statistics.median(latency for _, latency in pairs[:tenth]),
                    statistics.median(latency for _, latency in pairs[-tenth:]))
        for method in sorted({call["method"] for call, _ in answered}):
            first, last = tenths([pair for pair in answered if pair[0]["method"] == method])
            print(f"    latency {method}: first tenth {first:.1f} ms, last tenth {last:.1f} ms")
        return (tenths([pair for pair in answered if pair[0]["method"] not in TRAY_METHODS]),
                tenths([pair for pair in answered if pair[0]["method"] in TRAY_METHODS]))


def run(context, data, folder) -> list:
    with policy(context, data["policy"]):
        soak = Soak(context, data, folder, data["minutes"], data["seed"])
        try:
            return soak.run()
        except HarnessFailed as failure:
            return [str(failure)]
