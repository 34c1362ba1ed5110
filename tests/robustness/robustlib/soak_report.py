"""The endurance run's checks and its report: each check a line with its
figure and PASS or FAIL, the reply latency per method, the restarts and the
instances, printed and written as Markdown (report.md in the run's folder;
`--record` copies it into the documentation)."""
import datetime
import statistics

from e2elib.matching import std_string_hex

from .diagnostics import app_folder
from .launch_storm import LINK_CHANNEL
from .soak_schedule import WINE_DESKTOP_METHODS, link_text


# A series is checked for growth only with this many calls: a tenth's
# median of fewer moves by more than the bound from noise alone (the
# stand-in's poll of the followed file adds up to 10 ms to each).
CALLS_FOR_A_LATENCY_CHECK = 1000


class Check:
    def __init__(self, name: str, passed: bool, figure: str):
        self.name = name
        self.passed = passed
        self.figure = figure


def calls_answered(run) -> Check:
    wrong = []
    for pid, calls in run.calls_by_pid().items():
        replies = run.replies.get(pid, [])
        if len(replies) != len(calls):
            wrong.append(f"pid {pid}: {len(calls)} calls, {len(replies)} replies")
        for call, reply in zip(calls, replies):
            if reply.get("method") != call["method"] or reply.get("kind") != call["kind"]:
                wrong.append(f"pid {pid}: {call['method']} answered as {reply.get('method')} {reply.get('kind')}")
                break
    odd = sum(1 for call in run.sent if call["kind"] != "success")
    skipped = ", ".join(f"{count} {kind}" for kind, count in sorted(run.skipped.items())) or "nothing"
    return Check("every call answered exactly once with the expected kind", not wrong,
                 f"{len(run.sent)} calls ({odd} odd); not sent while no instance followed: {skipped}"
                 + "".join(f"; {problem}" for problem in wrong[:5]))


def links_delivered(run) -> Check:
    delivered = {}
    for line in run.host.lines():
        if line.get("t") == "call" and line.get("channel") == LINK_CHANNEL:
            delivered[line.get("hex")] = delivered.get(line.get("hex"), 0) + 1
    wrong = []
    loud = 0
    for number, launch in run.launch_hosts.items():
        count = delivered.get(std_string_hex(link_text(number)), 0)
        code = launch.process.poll()
        failed_loudly = code not in (0, None) and count == 0 and bool(launch.output_lines())
        loud += failed_loudly
        if not ((code == 0 and count == 1) or failed_loudly) or launch.of_type("engine"):
            state = "still waiting" if code is None else f"exit {code}"
            wrong.append(f"link {number}: launch {state}, delivered {count} times")
    return Check("every link delivered exactly once, its launch exiting 0 (or failing loudly)", not wrong,
                 f"{len(run.launch_hosts)} launches, {loud} failed loudly" + "".join(f"; {w}" for w in wrong[:5]))


def faults_restarted(run) -> Check:
    figures = [f"{fault['command']}: {fault['seconds']:.1f} s" if fault["seconds"] is not None
               else f"{fault['command']}: not restarted" for fault in run.faults]
    return Check("every fault followed by a restarted first frame (seconds from the fault)",
                 all(fault["restarted"] is not None for fault in run.faults), ", ".join(figures) or "no fault")


def memory_and_threads(run, sampler, checks: dict) -> list:
    long_lived = run.long_lived_instances()
    memory = {pid: max(line["pagefileBytes"] for line in run.snapshots[pid]) for pid in long_lived}
    most_memory = max(memory.values(), default=0)
    most_threads = max(sampler.threads.values(), default=0)
    return [
        Check(f"committed memory of each instance that lived {checks['long_lived_soak_minutes']} soak minutes "
              f"below {checks['committed_bytes_below']:,} bytes", most_memory < checks["committed_bytes_below"],
              ", ".join(f"pid {pid}: {value:,}" for pid, value in memory.items()) or "no instance lived so long"),
        Check(f"threads of each instance below {checks['threads_below']}", most_threads < checks["threads_below"],
              f"at most {most_threads} (Wine's own threads of the process included)"),
    ]


def folders_bounded(run, checks: dict) -> Check:
    folder = app_folder(run.context)
    logs = sorted((folder / "logs").glob("*")) if (folder / "logs").exists() else []
    largest = max((path.stat().st_size for path in logs), default=0)
    dumps = sorted((folder / "crashes").glob("*.dmp")) if (folder / "crashes").exists() else []
    return Check(f"log folder within {checks['log_files_at_most']} files of at most "
                 f"{checks['log_file_bytes_at_most']:,} bytes, crash folder within {checks['dumps_at_most']} dumps",
                 len(logs) <= checks["log_files_at_most"] and largest <= checks["log_file_bytes_at_most"]
                 and len(dumps) <= checks["dumps_at_most"],
                 f"{len(logs)} log files, the largest {largest:,} bytes; {len(dumps)} dumps")


def answered_latencies(run) -> list:
    """(call, milliseconds from its append to its reply), in the order sent."""
    answered = []
    for pid, calls in run.calls_by_pid().items():
        answered += [(call, reply["epochMs"] - call["at"]) for call, reply in zip(calls, run.replies.get(pid, []))]
    return sorted(answered, key=lambda pair: pair[0]["at"])


def tenths(latencies: list):
    """Median of the first and of the last tenth; None with fewer than ten."""
    if len(latencies) < 10:
        return None
    tenth = len(latencies) // 10
    return statistics.median(latencies[:tenth]), statistics.median(latencies[-tenth:])


# A method's calls refused (an odd argument) take another path than its
# answered ones: each kind of reply is a series of its own.
def series_of(call) -> str:
    return call["method"] if call["kind"] == "success" else f"{call['method']} ({call['kind']})"


def latency_by_method(run, fewest: int = 10) -> dict:
    """Series -> (first tenth's median, last tenth's), for the series with
    at least `fewest` answered calls."""
    answered = answered_latencies(run)
    series = {}
    for call, latency in answered:
        series.setdefault(series_of(call), []).append(latency)
    return {name: tenths(latencies) for name, latencies in sorted(series.items()) if len(latencies) >= fewest}


def latency_flat(run, checks: dict) -> Check:
    """Per method, since the methods' latencies differ twentyfold and a
    median of their mix jumps with its proportions; the methods that make
    Wine's desktop process work are shown apart."""
    by_method = latency_by_method(run, fewest=CALLS_FOR_A_LATENCY_CHECK)
    ours = {method: pair for method, pair in by_method.items() if method not in WINE_DESKTOP_METHODS}
    limit = checks["latency_ratio_at_most"]
    if not ours:
        return Check(f"median reply latency of each method's last tenth of calls at most {limit} x its first "
                     "tenth's", True, f"not checked: no method had {CALLS_FOR_A_LATENCY_CHECK} calls answered "
                     "(a run of a few soak minutes)")
    ratios = {method: pair[1] / pair[0] if pair[0] else float("inf") for method, pair in ours.items()}
    wine_side = ", ".join(f"{method} {pair[0]:.1f} -> {pair[1]:.1f} ms" for method, pair in by_method.items()
                          if method in WINE_DESKTOP_METHODS)
    return Check(f"median reply latency of each method's last tenth of calls at most {limit} x its first "
                 "tenth's, the methods that work Wine's desktop apart",
                 all(ratio <= limit for ratio in ratios.values()),
                 ", ".join(f"{method} {ours[method][0]:.1f} -> {ours[method][1]:.1f} ms ({ratios[method]:.2f})"
                           for method in ours) + (f"; Wine's desktop: {wine_side}" if wine_side else ""))


def orderly_close(run) -> Check:
    return Check("nothing of ours left after the final orderly close, which exits 0", run.closed_cleanly(),
                 run.close_figure())


def tray_from_outside(run) -> Check:
    clicks = run.tray_events.count("trayIconClicked")
    choices = run.tray_events.count("openApp")
    return Check("tray clicks and menu choices from outside reach the application",
                 not run.tray_failures and clicks >= 1 and choices >= 1,
                 f"{clicks} clicks, {choices} menu choices" + "".join(f"; {f}" for f in run.tray_failures[:3]))


def all_checks(run, sampler) -> list:
    checks = run.data["checks"]
    return [calls_answered(run), links_delivered(run), faults_restarted(run),
            Check("never two instances at a sample", sampler.most_instances <= 1,
                  f"at most {sampler.most_instances} in {sampler.samples} samples"),
            Check("never two watchdogs at a sample", sampler.most_watchdogs <= 1,
                  f"at most {sampler.most_watchdogs} settled in {sampler.samples} samples"),
            *memory_and_threads(run, sampler, checks), folders_bounded(run, checks), latency_flat(run, checks),
            tray_from_outside(run), orderly_close(run)]


def markdown(run, results: list, elapsed: float) -> str:
    """The report as a document: generated, never edited by hand."""
    lines = [f"# Endurance run: {run.minutes} soak minutes, seed {run.seed}", "",
             "For: engineers who change the host, and whoever signs a release off: the last recorded run.", "",
             f"Written by `scripts/robustness soak --minutes {run.minutes} --seed {run.seed} --record` "
             f"on {datetime.date.today().isoformat()}: {elapsed / 60:.0f} minutes, {len(run.faults)} faults, "
             f"{len(run.launch_hosts)} launches. What each figure means: "
             "[the endurance run](development.md#the-endurance-run).", "",
             "| check | figure | result |", "| --- | --- | --- |"]
    lines += [f"| {check.name} | {check.figure} | {'PASS' if check.passed else '**FAIL**'} |" for check in results]
    lines += ["", "Median reply latency per method, from the harness's append to the reply (ms):", "",
              "| method | first tenth | last tenth | ratio |", "| --- | ---: | ---: | ---: |"]
    for method, pair in latency_by_method(run).items():
        ratio = pair[1] / pair[0] if pair[0] else float("inf")
        note = " (Wine's desktop)" if method in WINE_DESKTOP_METHODS else ""
        lines.append(f"| {method}{note} | {pair[0]:.1f} | {pair[1]:.1f} | {ratio:.2f} |")
    lines += ["", "Instances (committed memory from the minute snapshots, as Wine reports it):", "",
              "| pid | snapshots | committed memory, first | at most | ended by |",
              "| ---: | ---: | ---: | ---: | --- |"]
    ended_by = {fault["pid"]: fault["command"] for fault in run.faults}
    for pid, snapshots in run.snapshots.items():
        memory = [line["pagefileBytes"] for line in snapshots]
        lines.append(f"| {pid} | {len(snapshots)} | {memory[0]:,} | {max(memory):,} | "
                     f"{ended_by.get(pid, 'the final close')} |")
    return "\n".join(lines) + "\n"


def report(run, sampler, elapsed: float) -> list:
    """Prints the checks, writes report.md (and the recorded copy); returns
    the failed checks as problems."""
    results = all_checks(run, sampler)
    print(f"  soak: {run.minutes} soak minutes in {elapsed:.0f} s, seed {run.seed}, "
          f"{len(run.faults)} faults, {len(run.launch_hosts)} launches")
    for check in results:
        print(f"  {'PASS' if check.passed else 'FAIL'}  {check.name}: {check.figure}")
    for method, pair in latency_by_method(run).items():
        print(f"    latency {method}: first tenth {pair[0]:.1f} ms, last tenth {pair[1]:.1f} ms")
    document = markdown(run, results, elapsed)
    (run.folder / "report.md").write_text(document, encoding="utf-8")
    if run.data.get("record"):
        with open(run.data["record"], "w", encoding="utf-8") as recorded:
            recorded.write(document)
        print(f"  written to {run.data['record']}")
    return [f"{check.name}: {check.figure}" for check in results if not check.passed]
