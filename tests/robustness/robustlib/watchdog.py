"""The watchdog (Tavolinix Watchdog.exe), with Tavolinix started as the shell
starts it: each fault kind restarted once (the script starts with `once`),
a hang dumped and ended, a link launched during a hang delivered once to the
restarted instance, a launch during a restart handed over to it and the
restart counted once, orderly ends not restarted, a crash loop bounded.

For every case: the restarted instance's first frame comes from a new
process, the old one is gone, the log names the cause (and the dump, where a
handler runs), and at no sampled moment do two watchdogs run. Afterwards
nothing of ours is left running. A second watchdog, started by a restarted
instance, exits at once: only watchdogs older than SETTLED_SECONDS count.

Data (data/watchdog.json): "faults" (command, whether a dump is expected, the
cause the log names), "hang" and "crash_loop" (the policy values set in the
prefix for them), "link_into_hang_seconds" (how far into the hang the link is
launched: before the watchdog calls it one), "timeout_seconds" per case.
"""
import contextlib
import os
import subprocess
import time

from e2elib import wine
from e2elib.matching import std_string_hex

from .diagnostics import app_folder, log_lines, start_as_shell
from .launch_storm import LINK_CHANNEL
from .sampling import BackgroundSampler
from .session import WATCHED, Deadline, HarnessFailed, wait_until

HOST = "tavolinix.exe"
WATCHDOG = "tavolinix watchdog.exe"
POLICY_KEY = r"HKLM\SOFTWARE\Policies\Tavolinix"
ATTENTION = ("TAVOLINIX_NEEDS_ATTENTION", "Tavolinix Needs Attention")
SETTLED_SECONDS = 3.0
SAMPLE_SECONDS = 0.2
WM_QUERYENDSESSION = 0x11
WM_ENDSESSION = 0x16
ENDSESSION_CLOSEAPP = 0x1
# Faults come (WATCHED) once the watchdog has taken the instance on: before
# that the instance dumps its own, as it must.


def process_ages(context, name: str) -> list:
    """Returns (pid, seconds alive) of the run's processes running `name`."""
    ticks = os.sysconf("SC_CLK_TCK")
    with open("/proc/uptime", encoding="ascii") as uptime:
        now = float(uptime.read().split()[0])
    ages = []
    for pid, _ in wine.processes_of_run(context.token, {name}):
        try:
            with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
                started = int(stat.read().rsplit(")", 1)[1].split()[19]) / ticks
        except OSError:
            continue
        ages.append((pid, now - started))
    return ages


class WatchdogSampler(BackgroundSampler):
    """Counts the settled watchdogs every SAMPLE_SECONDS on a thread of its
    own; `most` is the largest count seen."""

    def __init__(self, context):
        super().__init__(SAMPLE_SECONDS)
        self.context = context
        self.most = 0

    def sample(self):
        settled = [pid for pid, age in process_ages(self.context, WATCHDOG) if age >= SETTLED_SECONDS]
        self.most = max(self.most, len(settled))


def too_many_watchdogs(sampler: WatchdogSampler) -> list:
    # A short case may end before its watchdog has settled: none is fine.
    return [f"{sampler.most} watchdogs at once"] if sampler.most > 1 else []


@contextlib.contextmanager
def policy(context, values: dict):
    """The policy `values` set in the prefix for the block's length."""
    set_policy(context, values)
    try:
        yield
    finally:
        clear_policy(context)


def set_policy(context, values: dict):
    for name, value in values.items():
        subprocess.run(["wine", "reg", "add", POLICY_KEY, "/v", name, "/t", "REG_DWORD", "/d", str(value),
                        "/f"], env=context.process_environment(), check=True, capture_output=True)


def clear_policy(context):
    # A missing key is no error here: nothing was set.
    subprocess.run(["wine", "reg", "delete", POLICY_KEY, "/f"], env=context.process_environment(),
                   capture_output=True)


def run_tool(context, *arguments) -> int:
    return subprocess.run(["wine", str(context.close_window), *arguments], env=context.process_environment(),
                          cwd=context.work_dir, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60).returncode


def frame_pids(host) -> list:
    """Returns the pids that drew a first frame, in order."""
    pids = []
    for line in host.lines():
        if line.get("t") == "frame" and line["pid"] not in pids:
            pids.append(line["pid"])
    return pids


def restart_seconds(host, pids: list) -> float:
    """Returns the time from the first process's snapshot (the moment of its
    fault or hang) to the second one's first frame."""
    lines = host.lines()
    fault = next(line for line in lines if line.get("t") == "snapshot" and line["pid"] == pids[0])
    frame = next(line for line in lines if line.get("t") == "frame" and line["pid"] == pids[1])
    return (frame["epochMs"] - fault["epochMs"]) / 1000


def watchdog_lines(context) -> list:
    return [line for line in log_lines(app_folder(context)) if "] watchdog: " in line]


def nothing_left(context, deadline: Deadline):
    wait_until(lambda: not wine.processes_of_run(context.token, {HOST, WATCHDOG}), deadline,
               "every Tavolinix process and the watchdog to end")


def close_and_settle(context, deadline: Deadline) -> list:
    """Closes the running instance as a user would; returns problems when
    anything of ours stays."""
    if run_tool(context) != 0:
        return ["no Tavolinix window to close"]
    try:
        nothing_left(context, deadline)
    except HarnessFailed as failure:
        return [str(failure)]
    return []


def fresh_app_folder(context):
    folder = app_folder(context)
    for sub in ("logs", "crashes"):
        for path in (folder / sub).glob("*") if (folder / sub).exists() else []:
            if path.is_file():
                path.unlink()


def fault_case(fault: dict):
    def run(context, data, folder, deadline) -> list:
        # The snapshot marks the moment of the fault, for the time printed.
        host = start_as_shell(context, "host", folder, ["once faulted", WATCHED, "snapshot", fault["command"]])
        with WatchdogSampler(context) as sampler:
            pids = wait_until(lambda: len(frame_pids(host)) >= 2 and frame_pids(host), deadline,
                              "the restarted instance's first frame")
            host.wait_exit(deadline)
            problems = []
            if pids[0] in {pid for pid, _ in wine.processes_of_run(context.token, {HOST})}:
                problems.append("the faulted process still runs")
            dumps = sorted((app_folder(context) / "crashes").glob("*.dmp"))
            if fault["dump"] and (len(dumps) != 1 or dumps[0].read_bytes()[:4] != b"MDMP"):
                problems.append(f"dumps: {[path.name for path in dumps]}, not one minidump")
            if not fault["dump"] and dumps:
                problems.append(f"unexpected dumps: {[path.name for path in dumps]}")
            lines = watchdog_lines(context)
            restart = [line for line in lines if f"(pid {pids[0]}) ended: {fault['cause']}" in line
                       and f"restarted as pid {pids[1]}" in line]
            if len(restart) != 1:
                problems.append(f"no single restart line naming {fault['cause']!r}: {lines}")
            elif fault["dump"] and dumps and f"{dumps[0].name} (by the watchdog)" not in restart[0]:
                problems.append(f"the restart line does not name the dump: {restart[0]}")
            code = host.launched_exit_code()
            print(f"    {fault['command']}: exit {code if code is None else hex(code)}, "
                  f"{len(dumps)} dump(s), restarted {pids[0]} -> {pids[1]}, "
                  f"{restart_seconds(host, pids):.1f} s from the fault to the restarted first frame")
            problems += close_and_settle(context, deadline)
            problems += own_records_missing(context, pids[1])
        problems += too_many_watchdogs(sampler)
        return problems
    return run


def own_records_missing(context, pid: int) -> list:
    """The restarted instance keeps its own log, as one the shell started:
    its start and its orderly exit are there."""
    own = [line for line in log_lines(app_folder(context)) if f"[pid {pid}] " in line]
    return [f"no record of the restarted instance (pid {pid}) containing {text!r}: {own}"
            for text in ("] start: ", "] exit code 0") if not any(text in line for line in own)]


def hang(context, data, folder, deadline) -> list:
    """A window that stops answering: a log line and a hang dump at
    HangDumpSeconds, the end with the watchdog's code at HangRestartSeconds,
    and a restart."""
    settings = data["hang"]
    with policy(context, {name: settings[name] for name in ("HangDumpSeconds", "HangRestartSeconds")}):
        host = start_as_shell(context, "host", folder,
                              ["once hung", WATCHED, "snapshot", f"block {settings['block_ms']}"])
        with WatchdogSampler(context) as sampler:
            pids = wait_until(lambda: len(frame_pids(host)) >= 2 and frame_pids(host), deadline,
                              "the restarted instance's first frame")
            host.wait_exit(deadline)
            problems = []
            code = host.launched_exit_code()
            if code != settings["exit_code"]:
                problems.append(f"the hung instance's exit code is {code}, not {settings['exit_code']:#x}")
            dumps = sorted((app_folder(context) / "crashes").glob("*.dmp"))
            if len(dumps) != 1:
                problems.append(f"dumps: {[path.name for path in dumps]}, not one")
            lines = watchdog_lines(context)
            if not any(f"(pid {pids[0]}) not responding for " in line and "(by the watchdog)" in line
                       for line in lines):
                problems.append(f"no hang line with its dump: {lines}")
            if not any(f"(pid {pids[0]}) ended: {settings['cause']}" in line for line in lines):
                problems.append(f"no restart line for the hang: {lines}")
            print(f"    block: exit {code if code is None else hex(code)}, {len(dumps)} dump(s), "
                  f"restarted {pids[0]} -> {pids[1]}, "
                  f"{restart_seconds(host, pids):.1f} s from the hang's start to the restarted first frame")
            problems += close_and_settle(context, deadline)
        problems += too_many_watchdogs(sampler)
        return problems


def link_during_hang(context, data, folder, deadline) -> list:
    """A link launched a few seconds into a hang, before the watchdog has
    called it one: the launch neither hands it to the hung window nor gives
    up; it is delivered exactly once, to the restarted instance, and the
    launch exits 0."""
    settings = data["hang"]
    link = "tavolinix://hang/link"
    with policy(context, {name: settings[name] for name in ("HangDumpSeconds", "HangRestartSeconds")}):
        host = start_as_shell(context, "host", folder,
                              ["once hung", WATCHED, "snapshot", f"block {settings['block_ms']}"])
        wait_until(lambda: host.of_type("snapshot"), deadline, "the snapshot before the block")
        # Where in the hang the launch comes, not a bound on anything: a
        # launch a little earlier or later takes the same path.
        time.sleep(data["link_into_hang_seconds"])
        launch = start_as_shell(context, "link", folder, [], arguments=[link])
        with WatchdogSampler(context) as sampler:
            launch.wait_exit(deadline)
            pids = frame_pids(host)
            problems = []
            code = launch.launched_exit_code()
            if code != 0:
                problems.append(f"the link's launch exited {code}: {launch.output_lines()}")
            if launch.of_type("engine"):
                problems.append("the link's launch started an engine")
            arrived = [line["pid"] for line in host.lines()
                       if line.get("t") == "call" and line.get("channel") == LINK_CHANNEL
                       and line.get("hex") == std_string_hex(link)]
            if len(pids) != 2 or arrived != pids[1:]:
                problems.append(f"the link arrived in {arrived}, not once in the restarted instance "
                                f"(first frames of {pids})")
            problems += close_and_settle(context, deadline)
        problems += too_many_watchdogs(sampler)
        return problems


def launch_during_restart(context, data, folder, deadline) -> list:
    """An ordinary launch while the watchdog dumps a crashed instance and
    restarts it: the launch leaves the freed lock to the watchdog's restart,
    hands over to it and exits 0; the restart counts once (start 2 of the
    limit, the first being the instance's own), and one instance results."""
    host = start_as_shell(context, "host", folder, ["once crashed", WATCHED, "snapshot", "crash"])
    wait_until(lambda: host.of_type("snapshot"), deadline, "the snapshot before the crash")
    launch = start_as_shell(context, "launch", folder, [])
    with WatchdogSampler(context) as sampler:
        launch.wait_exit(deadline)
        pids = wait_until(lambda: len(frame_pids(host)) >= 2 and frame_pids(host), deadline,
                          "the restarted instance's first frame")
        problems = launch.faults()
        code = launch.launched_exit_code()
        if code != 0 or launch.of_type("engine"):
            problems.append(f"the launch exited {code}, {'with' if launch.of_type('engine') else 'without'} "
                            "an engine of its own: it took the lock from the restart")
        restarts = [line for line in watchdog_lines(context) if "restarted as pid" in line]
        if len(restarts) != 1 or f"restarted as pid {pids[1]}, start 2 of " not in restarts[0]:
            problems.append(f"not one restart, counted as the second start: {restarts}")
        problems += close_and_settle(context, deadline)
    problems += too_many_watchdogs(sampler)
    return problems


def orderly_case(script: list, kill_after: bool = False):
    """An orderly end: no restart, no watchdog line, nothing left running.
    `kill_after`: the instance stays after WM_ENDSESSION (Windows would end
    it then), so the harness ends it as Windows would."""
    def run(context, data, folder, deadline) -> list:
        host = start_as_shell(context, "host", folder, [WATCHED, *script])
        wait_until(lambda: host.of_type("script-end"), deadline, "the script's end")
        if kill_after:
            for pid, _ in wine.processes_of_run(context.token, {HOST}):
                wine.kill(pid)
        host.wait_exit(deadline)
        # A script error: no watchdog took the instance on (`watched`).
        problems = host.faults()
        try:
            nothing_left(context, deadline)
        except HarnessFailed as failure:
            problems.append(str(failure))
        if len(frame_pids(host)) != 1:
            problems.append(f"restarted: frames of {frame_pids(host)}")
        if watchdog_lines(context):
            problems.append(f"watchdog lines: {watchdog_lines(context)}")
        return problems
    return run


def crash_loop(context, data, folder, deadline) -> list:
    """Crashes on every start: RestartLimit starts, then the attention
    window, and no further start while it waits."""
    settings = data["crash_loop"]
    limit = settings["RestartLimit"]
    with policy(context, {name: settings[name] for name in ("RestartLimit", "RestartWindowMinutes")}):
        host = start_as_shell(context, "host", folder, [WATCHED, "crash"])
        with WatchdogSampler(context) as sampler:
            wait_until(lambda: run_tool(context, "--find", *ATTENTION) == 0, deadline, "the attention window")
            started = frame_pids(host)
            quiet = Deadline(settings["quiet_seconds"])
            while not quiet.passed():
                time.sleep(0.5)
            problems = []
            if len(frame_pids(host)) != limit:
                problems.append(f"{len(frame_pids(host))} starts (at first {len(started)}), not {limit}")
            lines = watchdog_lines(context)
            if sum("giving up" in line for line in lines) != 1:
                problems.append(f"not one line giving up: {lines}")
            if wine.processes_of_run(context.token, {HOST}) and host.running():
                problems.append("an instance still runs")
            if run_tool(context, *ATTENTION) != 0:
                problems.append("the attention window could not be closed")
            try:
                nothing_left(context, deadline)
            except HarnessFailed as failure:
                problems.append(str(failure))
        problems += too_many_watchdogs(sampler)
        return problems


def cases(data) -> list:
    return [*[(f"fault: {fault['command']}", fault_case(fault)) for fault in data["faults"]],
            ("hang", hang),
            ("link during a hang", link_during_hang),
            ("launch during a restart", launch_during_restart),
            ("close", orderly_case(["close"])),
            ("close-app session end",
             orderly_case([f"post {WM_ENDSESSION} 1 {ENDSESSION_CLOSEAPP}"])),
            ("logoff", orderly_case([f"sendmsg {WM_QUERYENDSESSION} 0 0", f"sendmsg {WM_ENDSESSION} 1 0"],
                                    kill_after=True)),
            ("crash loop", crash_loop)]


def run(context, data, folder) -> list:
    problems = []
    only = os.environ.get("TAVOLINIX_WATCHDOG_CASES")
    for name, case in cases(data):
        if only and not any(part in name for part in only.split(",")):
            continue
        fresh_app_folder(context)
        case_folder = folder / name.replace(" ", "_").replace(":", "")
        started = time.monotonic()
        try:
            found = case(context, data, case_folder, Deadline(data["timeout_seconds"]))
        except HarnessFailed as failure:
            found = [str(failure)]
        finally:
            for pid, _ in wine.processes_of_run(context.token, {HOST, WATCHDOG}):
                wine.kill(pid)
        print(f"  {'ok  ' if not found else 'FAIL'} {name} ({time.monotonic() - started:.1f} s)", flush=True)
        problems += [f"{name}: {problem}" for problem in found]
    return problems
