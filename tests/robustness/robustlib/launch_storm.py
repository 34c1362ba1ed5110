"""Launch storm: several launches of Tavolinix started at the same moment,
round after round, each with an argument of its own.

Every round must leave exactly one instance; every other launch exits 0 having
handed its argument over, and each argument arrives exactly once at that
instance (as a link, or as the instance's own entrypoint argument); nothing
is left running once the instance is closed. Prints per round the links
delivered, the instance's time to ready (launch to first frame) and the
waiting launches' time to exit, and the slowest time to ready seen, which the
launch's readiness bound must stay well above.

The instance is closed once a watchdog has taken it on, so that the watchdog
leaves with it; in the last round it is closed before, and its idle watchdog
must leave by itself within the leftover check's grace.

Data (data/launch_storm.json): "launches" per round, "rounds" (the command
line may lower it), "timeout_seconds" per round (a hang guard).
"""
import statistics
import time

from e2elib.matching import std_string_hex

from .session import (CLOSE_WINDOW_NO_WINDOW, WATCHED_THEN_SNAPSHOT, Deadline, HarnessFailed,
                      HostProcess, close_window, end_leftovers, wait_until, wait_until_watched)

LINK_CHANNEL = "standin/plugin/AppLinksPluginCApi/link"


def links_received(instance: HostProcess) -> list:
    """Returns the hex of every link the instance's app_links plugin passed on."""
    return [line.get("hex") for line in instance.of_type("call")
            if line.get("channel") == LINK_CHANNEL]


def close_instances(context, instances: list, deadline: Deadline):
    """Closes the instances' windows one at a time, as a user would, and
    waits for each process to end."""
    while any(launch.running() for launch in instances):
        running = sum(launch.running() for launch in instances)
        if close_window(context, deadline) == CLOSE_WINDOW_NO_WINDOW:
            raise HarnessFailed(f"{running} instances run without a window")
        wait_until(lambda: sum(launch.running() for launch in instances) < running, deadline,
                   "an instance to end after WM_CLOSE")


class ExitClock:
    """Notes when each launch was first seen ended (polled, so within a poll
    interval of the real exit)."""

    def __init__(self, launches: list):
        self.launches = launches
        self.exited_epoch_ms = {}

    def settled(self) -> bool:
        """True once every launch has ended or drawn its first frame."""
        for launch in self.launches:
            if launch.name not in self.exited_epoch_ms and not launch.running():
                self.exited_epoch_ms[launch.name] = time.time() * 1000
        return all(launch.name in self.exited_epoch_ms or launch.of_type("frame")
                   for launch in self.launches)

    def seconds_to_exit(self, launch: HostProcess) -> float:
        return (self.exited_epoch_ms[launch.name] - launch.started_epoch_ms) / 1000


def check_links(instances: list, handed_over: list, argument_of: dict) -> list:
    """Returns what is wrong with the links the instances received: each
    handed-over launch's argument exactly once in all, nothing else, and each
    instance's own argument as its entrypoint argument."""
    problems = []
    received = [link for instance in instances for link in links_received(instance)]
    for launch in handed_over:
        count = received.count(std_string_hex(argument_of[launch.name]))
        if count != 1:
            problems.append(f"{launch.name}'s link arrived {count} times")
    expected = {std_string_hex(argument_of[launch.name]) for launch in handed_over}
    problems += [f"unexpected link {link}" for link in received if link not in expected]
    for instance in instances:
        arguments = [line.get("args") for line in instance.of_type("engine")]
        if arguments != [[argument_of[instance.name]]]:
            problems.append(f"{instance.name}'s entrypoint arguments: {arguments}")
    return problems


def run_round(context, data: dict, number: int, folder, watched: bool) -> dict:
    """Runs one round; returns its figures and problems. `watched`: the
    instance is closed only once a watchdog has taken it on."""
    deadline = Deadline(data["timeout_seconds"])
    names = [f"launch{index:02d}" for index in range(1, data["launches"] + 1)]
    argument_of = {name: f"tavolinix://storm/{number}/{name}" for name in names}
    script = WATCHED_THEN_SNAPSHOT if watched else []
    launches = [HostProcess.start(context, name, folder, script, arguments=[argument_of[name]])
                for name in names]
    clock = ExitClock(launches)
    figures = {"instances": 0, "links": 0, "sent": 0, "ready": None, "waits": [],
               "problems": []}
    problems = figures["problems"]
    try:
        wait_until(clock.settled, deadline, "every launch to hand over or draw its first frame")
        instances = [launch for launch in launches if launch.of_type("frame")]
        handed_over = [launch for launch in launches
                       if not launch.running() and launch.process.returncode == 0
                       and not launch.of_type("engine")]
        for launch in launches:
            if launch not in instances and launch not in handed_over:
                problems.append(f"{launch.name} neither started nor handed over (exit code "
                                f"{launch.process.returncode}, {len(launch.lines())} lines)")
        figures["instances"] = len(instances)
        figures["sent"] = len(handed_over)
        figures["waits"] = [clock.seconds_to_exit(launch) for launch in handed_over]
        if len(instances) != 1:
            problems.append(f"{len(instances)} instances started")
        for instance in instances:
            frame = instance.of_type("frame")[0]
            ready = (frame["epochMs"] - instance.started_epoch_ms) / 1000
            figures["ready"] = max(ready, figures["ready"] or 0.0)
            figures["links"] += len(links_received(instance))
        problems += check_links(instances, handed_over, argument_of)
        if watched:
            wait_until_watched(instances, deadline)
        close_instances(context, instances, deadline)
        for launch in instances:
            if launch.process.returncode != 0:
                problems.append(f"{launch.name} exited with {launch.process.returncode} on close")
    except HarnessFailed as failure:
        problems.append(str(failure))
    finally:
        for launch in launches:
            if launch.stop():
                problems.append(f"{launch.name} was still running")
    for launch in launches:
        problems += launch.faults()
    problems += end_leftovers(context)
    return figures


def seconds(value) -> str:
    return "–" if value is None else f"{value:.2f} s"


def run(context, data: dict, folder) -> list:
    """Runs the rounds; prints each round's figures; returns the problems found."""
    print(f"  {data['launches']} launches a round, {data['rounds']} rounds")
    print(f"  {'round':>5} {'instances':>9} {'links delivered/sent':>20} {'time to ready':>13} "
          f"{'waiting launches: median':>24} {'max':>8}")
    problems = []
    ready_times, all_waits = [], []
    for number in range(1, data["rounds"] + 1):
        figures = run_round(context, data, number, folder / f"round{number:02d}",
                            watched=number < data["rounds"])
        waits = figures["waits"]
        all_waits += waits
        if figures["ready"] is not None:
            ready_times.append(figures["ready"])
        print(f"  {number:>5} {figures['instances']:>9} "
              f"{figures['links']:>10}/{figures['sent']:<9} {seconds(figures['ready']):>13} "
              f"{seconds(statistics.median(waits) if waits else None):>24} "
              f"{seconds(max(waits) if waits else None):>8}"
              + ("" if not figures["problems"] else "  FAULT"), flush=True)
        problems += [f"round {number}: {problem}" for problem in figures["problems"]]
    if ready_times:
        print(f"  time to ready: median {statistics.median(ready_times):.2f} s, "
              f"slowest {max(ready_times):.2f} s")
    if all_waits:
        print(f"  waiting launches' time to exit: median {statistics.median(all_waits):.2f} s, "
              f"max {max(all_waits):.2f} s")
    return problems
