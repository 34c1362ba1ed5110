"""Two hosts measured side by side: this tree's Tavolinix.exe and another
revision's, each beside this tree's stand-ins, floors and tools, figure by
figure in pairs of back-to-back runs, each run from cleaned per-user state.

A figure's result is the median of the pairs' own ratios (this tree / the
other revision) with the interquartile range of those ratios: on a shared
machine a slow spell lands on both runs of a pair, so their ratio holds
where two absolute times taken minutes apart do not. Odd pairs run the other
revision first, so that neither side always runs on a warmer cache.
"""
import dataclasses
import statistics
from typing import Callable, Optional

from benchkit import channel, handoff, startup
from benchkit.wine import clean_user_state

MIB = 1024 * 1024
# A figure is marked when its median ratio is past this and its whole
# interquartile range lies beyond 1.00.
MARK_RATIO = 1.05
# Second launches per kind in one run of a pair: their median is the run's
# sample, since a single launch of 100-odd ms moves with every hiccup.
HANDOFFS_PER_RUN = 3


def host_startup(layout, idle_s: float, calls: int) -> dict:
    clean_user_state()
    return startup.run_host_startup_and_idle(layout, idle_s)


def host_handoffs(layout, idle_s: float, calls: int) -> dict:
    clean_user_state()
    with handoff.RunningInstance(layout, "against-handoff") as first:
        with_handles = [handoff.launch_ms(layout.host, first.environment) for _ in range(HANDOFFS_PER_RUN)]
        as_shell = [handoff.launch_as_shell_ms(layout, layout.host, first.environment)
                    for _ in range(HANDOFFS_PER_RUN)]
    return {"withHandlesMs": statistics.median(with_handles), "asShellMs": statistics.median(as_shell)}


def host_channel(layout, idle_s: float, calls: int) -> dict:
    clean_user_state()
    return channel.run_once(layout, calls)


# What one run of a pair measures, in the order of a pair.
MEASUREMENTS = (("start-up and idle", host_startup), ("handoffs", host_handoffs), ("channel", host_channel))


@dataclasses.dataclass
class Figure:
    name: str
    unit: str
    digits: int
    # Reads the figure from one run's samples of the measurement `kind`.
    kind: str
    value: Callable[[dict], float]


FIGURES = [
    Figure("start-up: launcher start to first frame", "ms", 1, "start-up and idle", lambda s: s["startupMs"]),
    Figure("start-up phase: to the engine stand-in's library initialised", "ms", 1, "start-up and idle",
           lambda s: s["toStandinLoadedMs"]),
    Figure("start-up phase: then to `engine` (entry, COM, window)", "ms", 1, "start-up and idle",
           lambda s: s["loadedToEngineMs"]),
    Figure("start-up phase: then to `view`", "ms", 1, "start-up and idle", lambda s: s["engineToViewMs"]),
    Figure("start-up phase: then to the first frame (plugins, channel, frame, window shown)", "ms", 1,
           "start-up and idle", lambda s: s["viewToFrameMs"]),
    Figure("idle CPU over the idle interval after the first frame, host and watchdog together", "ms", 2,
           "start-up and idle", startup.idle_with_watchdog_ms),
    Figure("idle CPU over the idle interval after the first frame, the host alone", "ms", 2, "start-up and idle",
           lambda s: s["idleCpuMs"]),
    Figure("idle CPU in the first second after the first frame, host and watchdog together", "ms", 2,
           "start-up and idle", startup.idle_with_watchdog_first_second_ms),
    Figure("handoff: second launch from a shell (standard handles), start to exit", "ms", 1, "handoffs",
           lambda s: s["withHandlesMs"]),
    Figure("handoff: second launch as Explorer starts it (no standard handles), start to exit", "ms", 1,
           "handoffs", lambda s: s["asShellMs"]),
    Figure("channel round trip, isFullscreen", "ns/call", 0, "channel", lambda s: s["hostRoundTripMs"] * 1e6),
    Figure("committed memory after the first frame and the calls (larger)", "MiB", 1, "channel",
           lambda s: max(s["pagefileBytesAfterFrame"], s["pagefileBytesAfterCalls"]) / MIB),
]


def measure(this_layout, other_layout, runs: int, idle_s: float, calls: int, log) -> dict:
    """Returns, per measurement kind, the pairs of samples (this tree's, the
    other revision's)."""
    this_layout.scratch.mkdir(parents=True, exist_ok=True)
    other_layout.scratch.mkdir(parents=True, exist_ok=True)
    pairs = {kind: [] for kind, _ in MEASUREMENTS}
    for pair_index in range(runs):
        for kind, run in MEASUREMENTS:
            if pair_index % 2 == 0:
                this_sample = run(this_layout, idle_s, calls)
                other_sample = run(other_layout, idle_s, calls)
            else:
                other_sample = run(other_layout, idle_s, calls)
                this_sample = run(this_layout, idle_s, calls)
            pairs[kind].append((this_sample, other_sample))
        (start_this, start_other), (handoff_this, handoff_other) = (pairs["start-up and idle"][-1],
                                                                   pairs["handoffs"][-1])
        log(f"pair {pair_index + 1}/{runs} (this tree / the other revision): start-up "
            f"{start_this['startupMs']:.1f} / {start_other['startupMs']:.1f} ms, idle CPU "
            f"{start_this['idleCpuMs']:.2f} / {start_other['idleCpuMs']:.2f} ms (watchdog "
            f"{start_this['idleCpuWatchdogMs']:.2f} / {start_other['idleCpuWatchdogMs']:.2f} ms), handoff "
            f"{handoff_this['withHandlesMs']:.1f} / {handoff_other['withHandlesMs']:.1f} ms")
    return pairs


@dataclasses.dataclass
class Comparison:
    figure: Figure
    this_median: float
    other_median: float
    # None where a sample of the other revision is 0 (no ratio to take).
    ratio_median: Optional[float]
    ratio_quartiles: Optional[tuple]

    def mark(self) -> str:
        """Returns "slower" when the median ratio exceeds MARK_RATIO and the
        whole interquartile range lies above 1.00, "faster" in the mirrored
        case, and nothing otherwise."""
        if self.ratio_median is None:
            return ""
        low, high = self.ratio_quartiles
        if self.ratio_median > MARK_RATIO and low > 1.0:
            return "slower"
        if self.ratio_median < 1 / MARK_RATIO and high < 1.0:
            return "faster"
        return ""


def compare(pairs: dict) -> list:
    comparisons = []
    for figure in FIGURES:
        this_values = [figure.value(this) for this, _ in pairs[figure.kind]]
        other_values = [figure.value(other) for _, other in pairs[figure.kind]]
        ratio_median, quartiles = None, None
        if min(other_values) > 0:
            ratios = [this / other for this, other in zip(this_values, other_values)]
            ratio_median = statistics.median(ratios)
            low, _, high = statistics.quantiles(ratios, n=4)
            quartiles = (low, high)
        comparisons.append(Comparison(figure, statistics.median(this_values), statistics.median(other_values),
                                      ratio_median, quartiles))
    return comparisons


def table(comparisons: list, other_name: str) -> str:
    lines = [f"| figure | this tree | {other_name} | median ratio (this / {other_name}) | "
             "interquartile range of the ratios | |",
             "| --- | ---: | ---: | ---: | --- | --- |"]
    for c in comparisons:
        digits = c.figure.digits
        ratio = "–" if c.ratio_median is None else f"{c.ratio_median:.3f}"
        spread = "–" if c.ratio_quartiles is None else f"{c.ratio_quartiles[0]:.3f} – {c.ratio_quartiles[1]:.3f}"
        mark = c.mark()
        lines.append(f"| {c.figure.name} ({c.figure.unit}) | {c.this_median:.{digits}f} | "
                     f"{c.other_median:.{digits}f} | {ratio} | {spread} | {f'**{mark}**' if mark else ''} |")
    return "\n".join(lines)
