"""Launch storm (a measurement): several launches of Tavolinix started at the
same moment, round after round; how many full instances each round leaves.

The single-instance check is a window lookup without a lock: a launch that
looks before any other launch has created its window starts fully, so more
than one instance per round is accepted. The harness fails only on a real
fault: a round without any instance, a launch that neither started nor
handed over, an instance that does not close cleanly, or a leftover process.

Data (data/launch_storm.json): "launches" per round, "rounds" (the command
line may lower it), "timeout_seconds" per round (a hang guard).
"""
import collections
import time

from .session import (CLOSE_WINDOW_NO_WINDOW, Deadline, HarnessFailed, HostProcess,
                      close_window, end_leftovers, wait_until)

LINK_CHANNEL = "standin/plugin/AppLinksPluginCApi/link"


def settled(launch: HostProcess) -> bool:
    """A launch has settled once it handed over and ended, or drew its first frame."""
    return not launch.running() or bool(launch.of_type("frame"))


def close_instances(context, instances: list, deadline: Deadline):
    """Closes the instances' windows one at a time, as a user would, and
    waits for each process to end."""
    while any(launch.running() for launch in instances):
        running = sum(launch.running() for launch in instances)
        if close_window(context, deadline) == CLOSE_WINDOW_NO_WINDOW:
            raise HarnessFailed(f"{running} instances run without a window")
        wait_until(lambda: sum(launch.running() for launch in instances) < running, deadline,
                   "an instance to end after WM_CLOSE")


def run_round(context, data: dict, folder) -> dict:
    """Runs one round; returns its figures and problems."""
    deadline = Deadline(data["timeout_seconds"])
    started = time.monotonic()
    launches = [HostProcess.start(context, f"launch{index:02d}", folder, [])
                for index in range(1, data["launches"] + 1)]
    start_spread = time.monotonic() - started
    problems = []
    try:
        wait_until(lambda: all(settled(launch) for launch in launches), deadline,
                   "every launch to hand over or draw its first frame")
        settle_seconds = time.monotonic() - started
        instances = [launch for launch in launches if launch.of_type("frame")]
        handed_over = [launch for launch in launches
                       if not launch.running() and launch.process.returncode == 0
                       and not launch.of_type("engine")]
        for launch in launches:
            if launch not in instances and launch not in handed_over:
                problems.append(f"{launch.name} neither started nor handed over (exit code "
                                f"{launch.process.returncode}, {len(launch.lines())} lines)")
        if not instances:
            problems.append("no instance started")
        links = sum(line.get("channel") == LINK_CHANNEL
                    for launch in instances for line in launch.of_type("call"))
        close_instances(context, instances, deadline)
        for launch in instances:
            if launch.process.returncode != 0:
                problems.append(f"{launch.name} exited with {launch.process.returncode} on close")
    except HarnessFailed as failure:
        problems.append(str(failure))
        instances, handed_over, links, settle_seconds = [], [], 0, time.monotonic() - started
    finally:
        for launch in launches:
            if launch.stop():
                problems.append(f"{launch.name} was still running")
    for launch in launches:
        problems += launch.faults()
    problems += end_leftovers(context)
    return {"instances": len(instances), "handed_over": len(handed_over), "links": links,
            "start_spread": start_spread, "settle_seconds": settle_seconds, "problems": problems}


def run(context, data: dict, folder) -> list:
    """Runs the rounds; prints each round's figures; returns the problems found."""
    print(f"  {data['launches']} launches a round, {data['rounds']} rounds")
    print(f"  {'round':>5} {'instances':>9} {'handed over':>11} {'links received':>14} "
          f"{'all started within':>18} {'settled after':>13}")
    problems = []
    distribution = collections.Counter()
    for number in range(1, data["rounds"] + 1):
        figures = run_round(context, data, folder / f"round{number:02d}")
        distribution[figures["instances"]] += 1
        print(f"  {number:>5} {figures['instances']:>9} {figures['handed_over']:>11} "
              f"{figures['links']:>14} {figures['start_spread'] * 1000:>15.0f} ms "
              f"{figures['settle_seconds']:>11.1f} s"
              + ("" if not figures["problems"] else "  FAULT"), flush=True)
        problems += [f"round {number}: {problem}" for problem in figures["problems"]]
    print("  instances per round: " + ", ".join(
        f"{count} in {rounds} round{'s' if rounds > 1 else ''}"
        for count, rounds in sorted(distribution.items())))
    return problems
