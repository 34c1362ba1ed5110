"""The table of figures, and bench/RESULTS.md with the breakdowns behind it."""
import dataclasses
import statistics
from typing import Callable, Optional

from benchkit.startup import idle_with_watchdog_first_second_ms, idle_with_watchdog_ms

MIB = 1024 * 1024
# The line after which RESULTS.md holds findings written by hand (what each
# cause measured apart came to): a new run of the bench keeps them.
FINDINGS_MARKER = "<!-- Findings written by hand below this line; scripts/bench keeps them. -->"
# Start-up and handoff against floors that load the host's libraries: what
# is left is the host's own cost.
FLOOR_RATIO_GOAL = 1.05


@dataclasses.dataclass
class Figure:
    name: str
    unit: str
    # One value per run (or repetition), host and what it is measured against.
    host_samples: list
    baseline_samples: list
    digits: int
    goal: str
    # Tells whether the figure meets its goal; None where it is only reported.
    meets_goal: Optional[Callable[["Figure"], bool]]
    # Whether the i-th host and baseline samples ran back to back (one round).
    paired: bool = True

    @property
    def host(self) -> float:
        return statistics.median(self.host_samples)

    @property
    def baseline(self) -> float:
        return statistics.median(self.baseline_samples)

    def round_ratios(self) -> Optional[list]:
        """Returns each round's own ratio (host / baseline), or None where
        the runs were not paired or a baseline sample is 0."""
        if not self.paired or min(self.baseline_samples) <= 0:
            return None
        return [host / base for host, base in zip(self.host_samples, self.baseline_samples)]

    def ratio(self) -> Optional[float]:
        """Returns the median of the rounds' own ratios where the runs were
        paired: host and baseline of one round ran back to back, under the
        same load, so a slow spell of the machine cancels out of their ratio
        but not out of two medians of runs minutes apart. Otherwise the ratio
        of the medians."""
        ratios = self.round_ratios()
        if ratios is not None:
            return statistics.median(ratios)
        return self.host / self.baseline if self.baseline > 0 else None

    def met(self) -> Optional[bool]:
        return None if self.meets_goal is None else self.meets_goal(self)


def values(samples: list, field: str, scale: float = 1.0) -> list:
    return [sample[field] * scale for sample in samples]


def median_of(samples: list, field: str) -> float:
    return statistics.median(values(samples, field))


def together(samples: list) -> list:
    """The idle CPU of each run's program and its watchdog together."""
    return [idle_with_watchdog_ms(s) for s in samples]


def after_first_second(samples: list) -> list:
    """The idle CPU of each run's program and its watchdog from the first
    second's end on: what keeps running, as opposed to what start-up leaves."""
    return [idle_with_watchdog_ms(s) - idle_with_watchdog_first_second_ms(s) for s in samples]


def figures(results: dict, idle_s: float) -> list:
    startup, handoff, channel, codec = (results[k] for k in ("startup", "handoff", "channel", "codec"))
    host_memory = [max(s["pagefileBytesAfterFrame"], s["pagefileBytesAfterCalls"]) / MIB for s in channel]
    floor_goal = f"ratio ≤ {FLOOR_RATIO_GOAL:.2f}"

    def within_floor_goal(figure):
        return figure.ratio() <= FLOOR_RATIO_GOAL

    return [
        Figure("1. start-up: launcher start to first frame, against the floor with the host's libraries, "
               "engine and view", "ms",
               values(startup["host"], "startupMs"), values(startup["floor"], "startupMs"), 1,
               floor_goal, within_floor_goal),
        Figure("1. start-up: launcher start to first frame, against a window with system libraries only", "ms",
               values(startup["host"], "startupMs"), values(startup["baseline"], "startupMs"), 1,
               "report", None),
        Figure("2. handoff: second launch, start to exit, against the floor with the host's libraries and calls",
               "ms", values(handoff["host"], "exitMs"), values(handoff["floor"], "exitMs"), 1,
               floor_goal, within_floor_goal),
        Figure("2. handoff: second launch, start to exit, against FindWindowW alone", "ms",
               values(handoff["host"], "exitMs"), values(handoff["baseline"], "exitMs"), 1,
               "report", None),
        Figure("2. handoff as Explorer starts it (no standard handles), start to exit, against the floor "
               "started so", "ms",
               values(handoff["hostAsShell"], "exitMs"), values(handoff["floorAsShell"], "exitMs"), 1,
               "report", None),
        Figure("3. channel round trip through Tavolinix.exe, isFullscreen", "ns/call",
               values(channel, "hostRoundTripMs", 1e6), values(channel, "standinRoundTripMs", 1e6), 0,
               "report", None),
        Figure("3. codec encode+decode of playSound, native", "ns/call",
               codec["codecNs"], codec["copyNs"], 0, "report", None, paired=False),
        Figure(f"4. idle CPU over {idle_s:g} s after the first frame, the host and its watchdog together, "
               "against the floor with the engine and view and a watchdog's floor started alike", "ms",
               together(startup["host"]), together(startup["floorIdle"]), 2,
               "host and watchdog < 10 ms", lambda figure: figure.host < 10),
        Figure(f"4. idle CPU over {idle_s:g} s after the first frame, the host alone, against the floor with "
               "the engine and view alone", "ms",
               values(startup["host"], "idleCpuMs"), values(startup["floorIdle"], "idleCpuMs"), 2,
               "report", None),
        Figure(f"4. idle CPU over {idle_s:g} s after the first frame, the watchdog alone (its start included), "
               "against a watchdog's floor (a process with a hidden window and a tick)", "ms",
               values(startup["host"], "idleCpuWatchdogMs"), values(startup["floorIdle"], "idleCpuWatchdogMs"), 2,
               "report", None),
        Figure(f"4. idle CPU over {idle_s:g} s after the first frame, the host alone, against a window with "
               "system libraries only", "ms",
               values(startup["host"], "idleCpuMs"), values(startup["baselineIdle"], "idleCpuMs"), 2,
               "report", None),
        Figure(f"4. idle CPU from 1 s to {idle_s:g} s after the first frame, the host and its watchdog "
               "together, against the floors", "ms",
               after_first_second(startup["host"]), after_first_second(startup["floorIdle"]), 2,
               "report", None),
        Figure("5. peak committed memory", "MiB",
               host_memory, values(startup["baseline"], "peakPagefileBytes", 1 / MIB), 1, "report", None,
               paired=False),
        Figure("6. after a crash: the crash to the restarted instance's first frame, against a cold start "
               "in the same round", "ms",
               values(results["restart"], "crashToFrameMs"), values(results["restart"], "coldStartMs"), 0,
               "report", None),
    ]


def table(rows: list) -> str:
    lines = ["| figure | host | floor or baseline | ratio | goal | met? |",
             "| --- | ---: | ---: | ---: | --- | --- |"]
    for row in rows:
        ratio = row.ratio()
        met = {True: "yes", False: "**no**", None: "–"}[row.met()]
        lines.append(f"| {row.name} ({row.unit}) | {row.host:.{row.digits}f} | {row.baseline:.{row.digits}f} | "
                     f"{'–' if ratio is None else f'{ratio:.2f}'} | {row.goal} | {met} |")
    return "\n".join(lines)


def spread(rows: list) -> str:
    """Returns the middle half of each figure's runs: how much one median can be trusted."""

    def middle_half(samples: list, digits: int) -> str:
        low, _, high = statistics.quantiles(samples, n=4)
        return f"{low:.{digits}f} – {high:.{digits}f}"

    def ratio_spread(row) -> str:
        ratios = row.round_ratios()
        return "–" if ratios is None else middle_half(ratios, 2)

    lines = ["| figure | host, middle half of the runs | floor or baseline, middle half of the runs | "
             "middle half of the rounds' own ratios | runs |",
             "| --- | --- | --- | --- | ---: |"]
    for row in rows:
        lines.append(f"| {row.name} ({row.unit}) | {middle_half(row.host_samples, row.digits)} | "
                     f"{middle_half(row.baseline_samples, row.digits)} | {ratio_spread(row)} | "
                     f"{len(row.host_samples)} |")
    return "\n".join(lines)


def breakdown(results: dict) -> str:
    """Returns where the time goes: the medians behind the start-up, handoff,
    channel, idle and memory figures."""
    startup, handoff, channel, loading = (results[k] for k in ("startup", "handoff", "channel", "loading"))
    host, floor, base = startup["host"], startup["floor"], startup["baseline"]
    groups = [("system libraries the baseline imports too", loading["common"]),
              ("system libraries only the host imports", loading["hostOnly"]),
              ("engine and plugin libraries", loading["shipped"]),
              ("system libraries the host loads itself at start (the crash-dump writer's)",
               loading["loadedAtStart"])]
    load = {name: statistics.median(run["loadMs"][name] for run in loading["runs"])
            for _, names in groups for name in names}
    standin_round_trip = median_of(channel, "standinRoundTripMs")

    step_names = [name for name in handoff["steps"][0] if name != "findWindowMs"]
    steps = ", ".join(f"{name[:-2]} {median_of(handoff['steps'], name):.2f}" for name in step_names)

    def listed(names):
        return ", ".join(f"{name} {load[name]:.2f}" for name in names)

    return "\n".join([
        "Start-up phases, medians (ms), by the engine stand-in's transcript where there is one:",
        "",
        "| phase | host | floor | baseline |",
        "| --- | ---: | ---: | ---: |",
        "| launcher start to the engine stand-in's library initialised (host and floor; the baseline has none: "
        f"to wWinMain) | {median_of(host, 'toStandinLoadedMs'):.1f} | {median_of(floor, 'toStandinLoadedMs'):.1f} | "
        f"{median_of(base, 'toEntryMs'):.1f} |",
        "| floor and baseline: launcher start to wWinMain (the host's is not timed: its libraries' initialisation "
        f"runs before it) | | {median_of(floor, 'toEntryMs'):.1f} | {median_of(base, 'toEntryMs'):.1f} |",
        "| then to `engine` (host: the other libraries' initialisation, the entry, single-instance lock, crash "
        "handlers, COM, window class and window; floor: the same libraries, its window) | "
        f"{median_of(host, 'loadedToEngineMs'):.1f} | {median_of(floor, 'loadedToEngineMs'):.1f} | |",
        f"| then to `view` | {median_of(host, 'engineToViewMs'):.1f} | {median_of(floor, 'engineToViewMs'):.1f} | |",
        "| then to the first frame (host: plugins, channel, the stand-in's first frame; floor: the first frame; "
        f"baseline: from wWinMain to its first paint) | {median_of(host, 'viewToFrameMs'):.1f} | "
        f"{median_of(floor, 'viewToFrameMs'):.1f} | {median_of(base, 'entryToPaintMs'):.1f} |",
        "",
        f"The stand-in writes {median_of(host, 'linesUpToFrame'):.0f} transcript lines up to the frame; one line "
        f"costs about what its round trip alone costs ({standin_round_trip:.2f} ms, figure 3's baseline), "
        f"so roughly {median_of(host, 'linesUpToFrame') * standin_round_trip:.0f} ms of the host's start-up "
        "is the measuring equipment itself.",
        "",
        "Loading the host's imports in a fresh process (library_load_cost.exe, medians, ms; in this "
        "order, so that each library counts only what it adds to those before it):",
        "",
        *(f"- {title} ({len(names)}): {sum(load[n] for n in names):.1f} ({listed(names)})" for title, names in groups),
        f"- freeing them all again: {statistics.median(run['freeMs'] for run in loading['runs']):.1f}",
        "",
        f"Of the host-only system libraries, no engine or plugin library imports {', '.join(loading['hostOwn'])}: "
        f"{sum(load[n] for n in loading['hostOwn']):.1f} ms that only the executable's own imports bring in.",
        "",
        "Handoff: the second launch takes "
        f"{median_of(handoff['host'], 'exitMs') - median_of(handoff['floor'], 'exitMs'):.1f} ms more than the floor "
        f"and {median_of(handoff['host'], 'exitMs') - median_of(handoff['baseline'], 'exitMs'):.1f} ms more than "
        "FindWindowW alone (medians). Its calls after FindWindowW, timed one by one "
        f"(handoff_steps.exe, medians, ms): {steps}.",
        "",
        "Channel: the host's share of a round trip (through the host minus the stand-in alone, medians): "
        f"{(median_of(channel, 'hostRoundTripMs') - standin_round_trip) * 1e6:.0f} ns.",
        "",
        f"Idle: of the host's idle CPU time, {median_of(host, 'idleCpuFirstSecondMs'):.2f} ms falls in the first "
        f"second after the frame (floor: {median_of(startup['floorIdle'], 'idleCpuFirstSecondMs'):.2f} ms, "
        f"baseline: {median_of(startup['baselineIdle'], 'idleCpuFirstSecondMs'):.2f} ms): "
        f"{median_of(host, 'idleCpuFirstSecondMainThreadMs'):.2f} ms on its main thread, "
        f"{median_of(host, 'idleCpuFirstSecondOtherThreadsMs'):.2f} ms on its other "
        f"{median_of(host, 'threads') - 1:.0f} threads (Wine's and its own). Its watchdog, started after the "
        f"first frame's paint, spends {median_of(host, 'idleCpuWatchdogMs'):.2f} ms in the interval, "
        f"{median_of(host, 'idleCpuWatchdogFirstSecondMs'):.2f} ms of it in the first second (the floor's "
        f"stand-in for it: {median_of(startup['floorIdle'], 'idleCpuWatchdogMs'):.2f} ms and "
        f"{median_of(startup['floorIdle'], 'idleCpuWatchdogFirstSecondMs'):.2f} ms).",
        "",
        f"Memory: host {median_of(channel, 'pagefileBytesAfterFrame') / MIB:.1f} MiB right after the first frame, "
        f"{median_of(channel, 'pagefileBytesAfterCalls') / MIB:.1f} MiB after the calls; baseline "
        f"{median_of(base, 'peakPagefileBytes') / MIB:.1f} MiB at its first paint (the start-up floor, with the "
        f"host's libraries, engine and view: {median_of(floor, 'peakPagefileBytes') / MIB:.1f} MiB).",
    ])


def binary_sizes(layout) -> dict:
    """The sizes (KiB) of the shipped binaries in the build's dist/: the
    executable, the engine stand-in, the twelve plugin stand-ins together."""
    dist = layout.host.parent
    plugins = [path for path in dist.glob("*.dll") if path.name != "flutter_windows.dll"]
    return {"Tavolinix.exe": layout.host.stat().st_size / 1024,
            "flutter_windows.dll (stand-in)": (dist / "flutter_windows.dll").stat().st_size / 1024,
            f"{len(plugins)} plugin stand-ins together": sum(p.stat().st_size for p in plugins) / 1024}


def side_by_side(rows: dict, sizes: dict) -> str:
    """The host's figures of the GCC and the LLVM build, each with its ratio
    against its own build's floor or baseline, and the binaries' sizes."""
    lines = ["| figure | GCC | ratio | LLVM | ratio | LLVM / GCC |",
             "| --- | ---: | ---: | ---: | ---: | ---: |"]
    for gcc, llvm in zip(rows["GCC"], rows["LLVM"]):
        ratios = [row.ratio() for row in (gcc, llvm)]
        shown = ["–" if ratio is None else f"{ratio:.2f}" for ratio in ratios]
        between = f"{llvm.host / gcc.host:.2f}" if gcc.host > 0 else "–"
        lines.append(f"| {gcc.name} ({gcc.unit}) | {gcc.host:.{gcc.digits}f} | {shown[0]} | "
                     f"{llvm.host:.{llvm.digits}f} | {shown[1]} | {between} |")
    for name in sizes["GCC"]:
        gcc, llvm = sizes["GCC"][name], sizes["LLVM"][name]
        lines.append(f"| size: {name} (KiB) | {gcc:.0f} | | {llvm:.0f} | | {llvm / gcc:.2f} |")
    return "\n".join(lines)


def results_markdown(rows: dict, sizes: dict, results: dict, command: str, context: str) -> str:
    compared = []
    if "GCC" in rows:
        compared = [
            "## GCC and LLVM side by side",
            "",
            "The same figures against a build of the same commit with MinGW-w64's GCC 12 (its floors and "
            "baselines built with it too; the codec benchmark natively with g++ against clang++), measured in "
            "the same run after the LLVM build. Each ratio is against the floor or baseline of its own build.",
            "",
            side_by_side(rows, sizes),
            "",
        ]
    return "\n".join([
        "# Performance of Tavolinix.exe",
        "",
        f"Made with `{command}`, {context}. The table is of the LLVM build (clang-19, lld-19), the one "
        "that ships.",
        "",
        table(rows["LLVM"]),
        "",
        *compared,
        "## How each figure is measured",
        "",
        "Each figure is the median of its runs; host, floor and baseline runs alternate, and a ratio is the "
        "median of the rounds' own ratios (host and floor of one round ran back to back, so a slow spell of the "
        "shared machine cancels out of their ratio; the memory and codec ratios, whose runs are not paired, are "
        "ratios of medians). The floors import "
        "the libraries the host ships (flutter_windows.dll and the twelve plugin libraries: one function of "
        "each referenced, none called) and run from a folder with copies of them, so that the loader maps and "
        "initialises the same libraries before their entry runs as for the host; their ratio is the host's "
        "own cost. The baselines import system libraries only; beside the floors they show what the host's "
        "libraries cost.",
        "",
        "1. From the launcher's clock just before it starts `wine Tavolinix.exe` (with a script of no commands, "
        "so that the stand-in draws its plain frame, not the demo panel) to the `epochMs` of the stand-in's "
        "`frame` line; floor: `floor_window.exe` (creates a hidden 1600x900 window, the engine on the bundle "
        "beside it and a view controller, puts the view into the window and shows it at the engine's "
        "next-frame callback, then exits), timed the same way by its stand-in's `frame` line; baseline: "
        "`baseline_window.exe` (registers a class, creates and shows the window, exits at its first "
        "WM_PAINT) to the epoch time it records there, with system libraries only.",
        "2. One instance runs; from the start of a second `wine Tavolinix.exe` to its exit (it hands over and "
        "exits 0); floor: `floor_handoff.exe` (FindWindowW, SendAppLink, GetWindowPlacement, ShowWindow with "
        "the mapped show command, SetWindowPos, SetForegroundWindow, with the host's arguments; exit); "
        "baseline: `baseline_findwindow.exe` (FindWindowW, exit). Started as Explorer starts a program, without "
        "standard handles (the host then opens its log to record its decision): host and floor each started by "
        "`launch_as_shell.exe`, timed from its CreateProcessW to their exit. The programs run in the reverse "
        "order in every other round.",
        "3. Through the executable: stand-in transcript time from a `script-error` line written in the same "
        "timer tick just before an `invoke app.tavolinix/window isFullscreen` to its `reply` line, median of "
        "the calls of a run; baseline: the same pair on a channel no handler serves (the stand-in's own "
        "part). Native: Google Benchmark, CPU time of encode+decode of `playSound` with "
        "`sounds/new_order.wav` per repetition; baseline: copying the same texts into a buffer and back out.",
        "4. CPU time of the host's Wine process (the sum of its threads' schedstat, ns resolution) over the "
        "interval that starts when its `frame` line is seen, the stand-in's script without commands, so no timer; "
        "and of its watchdog over the same interval (`Tavolinix Watchdog.exe`, which the host starts after the "
        "first frame's paint: its whole start falls in the interval; its threads read every 50 ms); "
        "floor: `floor_window.exe --stay-open` (the engine and its view, no host) over the same interval after "
        "its window is shown at the first frame, and the `floor_watchdog.exe` it starts after that frame's paint "
        "as the host starts its watchdog (a hidden top-level window registered for session notifications and a "
        "1 s tick: what any watchdog must have to exist); baseline: `baseline_window.exe --stay-open` over the "
        "same interval after its first paint.",
        "5. Host: the larger `pagefileBytes` of two `snapshot` lines (right after the first frame, and after "
        "the channel calls); baseline: PeakPagefileUsage at its first paint. Both come from "
        "GetProcessMemoryInfo; under Wine PagefileUsage is the process's private resident memory (RssAnon + "
        "VmSwap) and PeakPagefileUsage is the same value: Wine keeps no separate peak.",
        "",
        spread(rows["LLVM"]),
        "",
        "## Where the time goes",
        "",
        breakdown(results),
        "",
    ])


def kept_findings(results_path) -> str:
    """Returns the hand-written findings of the RESULTS.md at `results_path`
    (from FINDINGS_MARKER on), or the bare marker when there are none."""
    try:
        text = results_path.read_text(encoding="utf-8")
    except FileNotFoundError:
        text = ""
    at = text.find(FINDINGS_MARKER)
    return "\n" + (text[at:] if at >= 0 else FINDINGS_MARKER + "\n")
