"""Single instance under faults: an owner killed during its start, an instance
closing while launches hand over, an instance that stops answering during a
handoff, or for longer than a launch waits, an instance slow to take a link,
the watchdog holding the instance as hung or restarting, and an owner that
never becomes ready.

Whatever happens, a launch that exits 0 has delivered its link to an instance
that was running then, no link arrives twice, exactly one instance results,
and nothing is left.

Data (data/single_instance.json): "waiting_launches" for the killed owner and
the closing instance, "block_ms" (well below a launch's readiness bound),
"hung_block_ms" (longer than that bound, so that the launch gives up while
the instance still hangs), "link_stall_ms" (longer than the bound a launch
gives the link call), "published_ms" (how long "hung or restarting" stays
published: longer than the readiness bound, so that a launch that did not
count its bound from the restart gives up first), "stuck_first_frame_delay_ms"
(longer than a launch's readiness bound, so that the launch gives up first),
"timeout_seconds" per case (a hang guard).
"""
import time

from e2elib import wine
from e2elib.matching import std_string_hex

from .diagnostics import without_watchdog
from .launch_storm import LINK_CHANNEL, close_instances
from .session import (WATCHED_THEN_SNAPSHOT, Deadline, HarnessFailed, HostProcess, end_leftovers,
                      wait_until, wait_until_watched)

# How long the launches get to reach their wait on the lock before the owner
# is killed. Not a correctness bound: a launch that is slower to get there
# takes the same path a moment later, and the checks hold either way.
REACH_THE_WAIT_SECONDS = 1.0


def argument(case: str, name: str) -> str:
    return f"tavolinix://{case}/{name}"


def link_positions(instance: HostProcess, text: str) -> list:
    """Returns the transcript positions where `text` arrived as a link."""
    expected = std_string_hex(text)
    return [index for index, line in enumerate(instance.lines())
            if line.get("t") == "call" and line.get("channel") == LINK_CHANNEL
            and line.get("hex") == expected]


def first_position(host: HostProcess, line_type: str) -> int:
    """Returns the position of the first line of `line_type` (the end when none)."""
    lines = host.lines()
    return next((index for index, line in enumerate(lines) if line.get("t") == line_type),
                len(lines))


def start_launches(context, folder, case: str, count: int) -> list:
    """Starts the launches; the one that becomes an instance is closed once a
    watchdog has taken it on (close_watched)."""
    return [HostProcess.start(context, f"launch{index}", folder, WATCHED_THEN_SNAPSHOT,
                              arguments=[argument(case, f"launch{index}")])
            for index in range(1, count + 1)]


def close_watched(context, instances: list, deadline: Deadline) -> None:
    """Closes instances of start_launches once a watchdog has taken each on,
    so that the watchdog leaves with them."""
    wait_until_watched(instances, deadline)
    close_instances(context, instances, deadline)


def start_slow_owner(context, data: dict, folder, case: str, deadline: Deadline) -> HostProcess:
    """Starts an instance whose first frame is held back longer than a
    launch's readiness bound, and waits until it owns the lock (its view exists)."""
    owner = HostProcess.start(context, "owner", folder, [], arguments=[argument(case, "owner")],
                              first_frame_delay_ms=data["stuck_first_frame_delay_ms"])
    wait_until(lambda: owner.of_type("view"), deadline, "the owner's view")
    return owner


def settle(launches: list, deadline: Deadline):
    """Waits until every launch has ended or drawn its first frame."""
    wait_until(lambda: all(not launch.running() or launch.of_type("frame") for launch in launches),
               deadline, "every launch to hand over or draw its first frame")


def delivered_before_end(instances: list, case: str, launch: HostProcess) -> bool:
    """True when the launch's link is in an instance's transcript before that
    instance's destroy line."""
    text = argument(case, launch.name)
    return any(position < first_position(instance, "destroy")
               for instance in instances for position in link_positions(instance, text))


def check_outcomes(launches: list, instances: list, case: str) -> list:
    """Returns what is wrong: every launch either started an instance or exited 0
    with its link delivered to a running instance."""
    problems = []
    for launch in launches:
        if launch.of_type("frame"):
            continue
        if launch.process.returncode != 0:
            problems.append(f"{launch.name} exited with {launch.process.returncode}")
        elif not delivered_before_end(instances, case, launch):
            problems.append(f"{launch.name} exited 0 but its link reached no running instance")
    return problems


def owner_killed(context, data: dict, folder, deadline: Deadline) -> list:
    """The owner dies (SIGKILL) before it is ready while launches wait: one of
    them takes the abandoned lock and starts, the rest hand over to it."""
    owner = start_slow_owner(context, data, folder, "killed", deadline)
    launches = start_launches(context, folder, "killed", data["waiting_launches"])
    time.sleep(REACH_THE_WAIT_SECONDS)
    owner.stop()
    settle(launches, deadline)
    instances = [launch for launch in launches if launch.of_type("frame")]
    problems = [] if len(instances) == 1 else [f"{len(instances)} instances started"]
    problems += check_outcomes(launches, instances, "killed")
    close_watched(context, instances, deadline)
    return problems + [f"{host.name}: {fault}" for host in launches for fault in host.faults()]


def closing_instance(context, data: dict, folder, deadline: Deadline) -> list:
    """The instance closes as soon as the first link arrives, while the other
    launches hand over: none of them exits 0 without its link delivered before
    the instance's end; the others start the next instance."""
    first = HostProcess.start(context, "first", folder,
                              [f"wait call {LINK_CHANNEL} 20000", "close"],
                              arguments=[argument("closing", "first")])
    wait_until(lambda: first.of_type("frame"), deadline, "the first instance's first frame")
    launches = start_launches(context, folder, "closing", data["waiting_launches"])
    settle(launches, deadline)
    first.wait_exit(deadline)
    successors = [launch for launch in launches if launch.of_type("frame")]
    problems = [] if first.process.returncode == 0 else [
        f"the first instance exited with {first.process.returncode}"]
    if len(successors) > 1:
        problems.append(f"{len(successors)} instances started after the first closed")
    problems += check_outcomes(launches, [first, *successors], "closing")
    close_watched(context, successors, deadline)
    return problems + [f"{host.name}: {fault}" for host in [first, *launches]
                       for fault in host.faults()]


def blocked_instance(context, data: dict, folder, deadline: Deadline) -> list:
    """The instance stops answering while a launch hands over: the launch
    waits, and once the instance answers the link arrives and it exits 0."""
    first = HostProcess.start(context, "first", folder,
                              ["snapshot", f"block {data['block_ms']}", "snapshot"],
                              arguments=[argument("blocked", "first")])
    wait_until(lambda: first.of_type("snapshot"), deadline, "the snapshot before the block")
    second = HostProcess.start(context, "second", folder, [],
                               arguments=[argument("blocked", "second")])
    problems = []
    code = second.wait_exit(deadline)
    if code != 0:
        problems.append(f"the second launch exited with {code}")
    if second.of_type("engine"):
        problems.append("the second launch started an engine")
    positions = link_positions(first, argument("blocked", "second"))
    if len(positions) != 1 or positions[0] < first_position(first, "snapshot"):
        problems.append(f"the link arrived at positions {positions}, not once after the block began")
    close_instances(context, [first], deadline)
    return problems + first.faults() + second.faults()


def hung_instance(context, data: dict, folder, deadline: Deadline) -> list:
    """The instance stops answering for longer than a launch waits: the launch
    never blocks on it, gives up while it still hangs (exit 1, the reason on
    standard error), and its link never arrives, not even after the hang.
    The instance runs without its watchdog, which would end and restart it
    (the watchdog's own harness covers a launch during that)."""
    first = HostProcess.start(context, "first", folder,
                              ["snapshot", f"block {data['hung_block_ms']}", "snapshot"],
                              arguments=[argument("hung", "first")], dist=without_watchdog(context, folder))
    wait_until(lambda: first.of_type("snapshot"), deadline, "the snapshot before the block")
    second = HostProcess.start(context, "second", folder, [], arguments=[argument("hung", "second")])
    problems = []
    code = second.wait_exit(deadline)
    if len(first.of_type("snapshot")) != 1:
        problems.append("the second launch ended only after the instance answered again")
    if code != 1:
        problems.append(f"the second launch exited with {code}, not 1")
    if not any("did not become ready" in line for line in second.output_lines()):
        problems.append(f"standard error does not name the reason: {second.output_lines()}")
    wait_until(lambda: len(first.of_type("snapshot")) == 2, deadline, "the snapshot after the block")
    if link_positions(first, argument("hung", "second")):
        problems.append("the link of the launch that gave up arrived")
    close_instances(context, [first], deadline)
    return problems + first.faults() + second.faults()


def stalled_link(context, data: dict, folder, deadline: Deadline) -> list:
    """The instance answers, takes the link and then keeps the sender waiting
    past the launch's bound on the link call: the launch exits 1 saying the
    link may not have arrived, and never sends it again."""
    first = HostProcess.start(context, "first", folder, [], arguments=[argument("stalled", "first")],
                              link_stall_ms=data["link_stall_ms"])
    wait_until(lambda: first.of_type("frame"), deadline, "the first instance's first frame")
    second = HostProcess.start(context, "second", folder, [], arguments=[argument("stalled", "second")])
    problems = []
    code = second.wait_exit(deadline)
    if code != 1:
        problems.append(f"the second launch exited with {code}, not 1")
    if not any("may not have arrived" in line for line in second.output_lines()):
        problems.append(f"standard error does not say the link may be lost: {second.output_lines()}")
    close_instances(context, [first], deadline)
    positions = link_positions(first, argument("stalled", "second"))
    if len(positions) != 1:
        problems.append(f"the link arrived {len(positions)} times")
    return problems + first.faults() + second.faults()


def publish_hung_or_restarting(context, folder, deadline: Deadline):
    """Starts hold_event.exe; returns it and its marker (delete the marker to
    withdraw) once "hung or restarting" is published."""
    if context.hold_event is None:
        raise HarnessFailed("single-instance needs --hold-event")
    environment = context.process_environment()
    marker = folder / "published.marker"
    holder = wine.start(context.hold_event, [wine.windows_path(marker, environment)],
                        environment, folder, folder / "hold_event.output.txt")
    wait_until(lambda: marker.exists() or holder.poll() is not None, deadline, "hold_event.exe")
    if not marker.exists():
        raise HarnessFailed("hold_event.exe could not publish")
    return holder, marker


def held_by_watchdog(context, data: dict, folder, deadline: Deadline) -> list:
    """A ready instance, held as hung or restarting for longer than a launch's
    readiness bound: the launch waits without handing over or starting, and
    once it is withdrawn hands over exactly once and exits 0. hold_event.exe
    stands in for the watchdog, so the instance runs without the real one,
    which would withdraw the event as soon as it finds the instance ready."""
    first = HostProcess.start(context, "first", folder, [], arguments=[argument("held", "first")],
                              dist=without_watchdog(context, folder))
    wait_until(lambda: first.of_type("frame"), deadline, "the first instance's first frame")
    holder, marker = publish_hung_or_restarting(context, folder, deadline)
    problems = []
    try:
        second = HostProcess.start(context, "second", folder, [], arguments=[argument("held", "second")])
        time.sleep(data["published_ms"] / 1000)
        if not second.running():
            problems.append(f"the launch ended ({second.process.returncode}) while hung or restarting "
                            "was published")
        if link_positions(first, argument("held", "second")):
            problems.append("the link arrived while hung or restarting was published")
    finally:
        # Left published, it would hold every later launch of the run.
        marker.unlink()
        holder.wait(timeout=deadline.left())
    code = second.wait_exit(deadline)
    if code != 0:
        problems.append(f"the second launch exited with {code} after the withdrawal")
    if second.of_type("engine"):
        problems.append("the second launch started an engine")
    close_instances(context, [first], deadline)
    positions = link_positions(first, argument("held", "second"))
    if len(positions) != 1:
        problems.append(f"the link arrived {len(positions)} times")
    return problems + first.faults() + second.faults()


def stuck_owner(context, data: dict, folder, deadline: Deadline) -> list:
    """The owner never becomes ready within a launch's bound: the launch
    starts nothing, says why on standard error and exits 1."""
    owner = start_slow_owner(context, data, folder, "stuck", deadline)
    second = HostProcess.start(context, "second", folder, [],
                               arguments=[argument("stuck", "second")])
    problems = []
    code = second.wait_exit(deadline)
    if code != 1:
        problems.append(f"the second launch exited with {code}, not 1")
    if second.lines():
        problems.append("the second launch started an engine")
    reasons = [line for line in second.output_lines() if "did not become ready" in line]
    if len(reasons) != 1:
        problems.append(f"standard error does not name the reason once: {second.output_lines()}")
    if not owner.running():
        problems.append("the stuck owner ended")
    owner.stop()
    return problems + owner.faults()


CASES = (
    ("owner killed during its start", owner_killed),
    ("instance closing during handoffs", closing_instance),
    ("instance not answering during a handoff", blocked_instance),
    ("instance hung for longer than a launch waits", hung_instance),
    ("link taken too slowly", stalled_link),
    ("instance held as hung or restarting", held_by_watchdog),
    ("owner never ready within the bound", stuck_owner),
)


def run(context, data: dict, folder) -> list:
    """Runs every case; returns the problems found (none: passed)."""
    problems = []
    for index, (name, case) in enumerate(CASES, 1):
        started = time.monotonic()
        try:
            found = case(context, data, folder / f"{index:02d}", Deadline(data["timeout_seconds"]))
        except HarnessFailed as failure:
            found = [str(failure)]
        found += end_leftovers(context)
        print(f"  {name:<44} {time.monotonic() - started:5.1f} s  {'ok' if not found else 'FAILED'}",
              flush=True)
        problems += [f"{name}: {problem}" for problem in found]
    return problems
