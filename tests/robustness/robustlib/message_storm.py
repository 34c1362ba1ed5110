"""Message storm: one scripted run posts a great many window messages of
kinds that must not end the window to Tavolinix's top-level window, sends it
DPI changes, and opens and cancels its tray menu, and proves that the window
survives them all, that every message that has a visible effect had it
exactly once, and that memory stays flat.

Data (data/message_storm.json):
  "rounds": how many rounds the script runs. Each round posts "per_round"
      messages of every stream, interleaved, then runs "sent_each_round" and
      "menu_each_round" (script lines); a snapshot follows every
      "snapshot_every_rounds" rounds.
  "streams": {"name", "per_round", "variants": [[MSG, WPARAM, LPARAM], ...]},
      taken in turn round and round; or, in place of "variants", "message",
      "wparam" and "lparam_low_words": {"from", "to", "except": [...]}, which
      sweeps the low word of lparam over that range. Numbers are integers or
      script texts ("0x8001", "@RegisteredName").
  "effects": {"name", "message", "wparam": [...], "lparam_low_word": [...],
      "line": PATTERN}: every posted message that matches (absent keys match
      anything) writes one transcript line matching PATTERN; "call" lines that
      match no effect are faults.
  "every_snapshot": a pattern each snapshot must match: the window is
      still there, shown, and where the round left it.
  "memory_floor_of", "memory_tolerance_bytes", "counter_tolerance": see memory.py.
"""
import collections
import itertools

from e2elib import matching

from . import memory
from .session import run_to_exit


def number(value) -> int:
    return value if isinstance(value, int) else int(value, 0)


def message_value(value):
    """Returns a message as a number, or "@NAME" for a registered message."""
    return value if isinstance(value, str) and value.startswith("@") else number(value)


def stream_messages(stream: dict):
    """Yields the stream's (message, wparam, lparam) triples, round and round."""
    if "variants" in stream:
        variants = [(message_value(message), number(wparam), number(lparam))
                    for message, wparam, lparam in stream["variants"]]
        yield from itertools.cycle(variants)
        return
    sweep = stream["lparam_low_words"]
    skipped = {number(value) for value in sweep.get("except", [])}
    words = [word for word in range(number(sweep["from"]), number(sweep["to"]) + 1)
             if word not in skipped]
    message, wparam = message_value(stream["message"]), number(stream["wparam"])
    for word in itertools.cycle(words):
        yield (message, wparam, word)


def interleave(batches):
    """Takes one item of each batch in turn until all are used up."""
    for group in itertools.zip_longest(*batches):
        yield from (item for item in group if item is not None)


class Effect:
    """Which posted messages write a line, and the pattern of that line."""

    def __init__(self, data: dict):
        self.name = data["name"]
        self.line = data["line"]
        self.message = number(data["message"])
        self.wparams = {number(value) for value in data["wparam"]} if "wparam" in data else None
        self.low_words = ({number(value) for value in data["lparam_low_word"]}
                          if "lparam_low_word" in data else None)

    def applies(self, message, wparam, lparam) -> bool:
        # A registered message ("@NAME") is never the numbered one of an effect.
        return (message == self.message
                and (self.wparams is None or wparam in self.wparams)
                and (self.low_words is None or lparam & 0xFFFF in self.low_words))


class StormPlan:
    """The script of the storm, the messages it posts and the effects they
    should have."""

    def __init__(self, data: dict):
        self.effects = [Effect(effect) for effect in data["effects"]]
        self.expected = collections.Counter()
        self.script = []
        self.posted = []
        self.posted_by_stream = collections.Counter()
        self.snapshot_labels = []
        self.dpi_changes = self.menus = 0
        sources = [(stream["name"], stream["per_round"], stream_messages(stream))
                   for stream in data["streams"]]
        for round_number in range(1, data["rounds"] + 1):
            batches = []
            for name, per_round, messages in sources:
                batches.append(list(itertools.islice(messages, per_round)))
                self.posted_by_stream[name] += per_round
            for posted in interleave(batches):
                self._post(*posted)
            sent, menus = data["sent_each_round"], data["menu_each_round"]
            self.script += sent + menus
            self.dpi_changes += sum(line.startswith("dpichanged") for line in sent)
            self.menus += sum(line.startswith("menu") for line in menus)
            if round_number % data["snapshot_every_rounds"] == 0:
                self.script.append("snapshot")
                self.snapshot_labels.append(f"after {len(self.posted):,} posts")
        self.script.append("close")

    def _post(self, message, wparam, lparam):
        self.script.append(f"post {message} {wparam} {lparam}")
        self.posted.append((message, wparam, lparam))
        for effect in self.effects:
            if effect.applies(message, wparam, lparam):
                self.expected[effect.name] += 1


def effect_problems(plan: StormPlan, lines: list, context) -> list:
    """Compares, effect by effect, the lines written with the messages posted
    that have it; a `call` line of no effect is a fault too."""
    problems = []
    print("  effects (lines written / messages posted that have them):")
    for effect in plan.effects:
        expected = plan.expected[effect.name]
        written = sum(matching.mismatch(effect.line, line, context) is None for line in lines)
        print(f"    {effect.name:>24}: {written:,} / {expected:,}")
        if written != expected:
            problems.append(f"{effect.name}: {written:,} lines for {expected:,} messages")
    stray = [line for line in lines if line.get("t") == "call" and all(
        matching.mismatch(effect.line, line, context) is not None for effect in plan.effects)]
    if stray:
        problems.append(f"{len(stray):,} calls to the application that no message explains, "
                        f"first: {stray[0]}")
    return problems


def print_figures(plan: StormPlan, lines: list, seconds: float):
    print(f"  posted: {len(plan.posted):,} messages ("
          + ", ".join(f"{name} {count:,}" for name, count in plan.posted_by_stream.items())
          + f"); sent: {plan.dpi_changes:,} dpichanged; tray menus opened and cancelled: "
          f"{plan.menus:,}")
    stamps = {line.get("t"): line["ms"] for line in lines if line.get("t") in ("frame", "destroy")}
    if len(stamps) == 2:
        print(f"  first frame to destroy: {(stamps['destroy'] - stamps['frame']) / 1000.0:.1f} s; "
              f"process ran {seconds:.1f} s")


def run(context, data: dict, folder) -> list:
    """Runs the storm; returns the problems found (none: passed)."""
    plan = StormPlan(data)
    host, code, seconds = run_to_exit(context, "storm", plan.script, folder,
                                      data["timeout_seconds"], data["dpi"])
    lines = host.lines()
    print_figures(plan, lines, seconds)
    samples = memory.snapshot_samples(lines, plan.snapshot_labels)
    memory.print_samples(samples)

    problems = [] if code == 0 else [f"exit code {code}, expected 0"]
    problems += host.faults()
    if not any(line.get("t") == "script-end" for line in lines):
        problems.append("the script did not run to its end")
    match_context = matching.MatchContext(context.dist / "data" / "flutter_assets" / "assets")
    problems += effect_problems(plan, lines, match_context)
    if len(samples) != len(plan.snapshot_labels):
        problems.append(f"{len(samples)} snapshots, {len(plan.snapshot_labels)} planned")
    for label, snapshot, _ in samples:
        reason = matching.mismatch(data["every_snapshot"], snapshot, match_context)
        if reason is not None:
            problems.append(f"snapshot {label}: {reason}")
    problems += memory.flatness_problems(samples, data)
    return problems
