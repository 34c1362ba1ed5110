"""Channel storm: one scripted run sends many calls on the window-control
channel, valid, invalid and undecodable, and proves that each is answered
exactly once, with the reply it should get, while memory stays flat.

Data (data/channel_storm.json):
  "block": the calls of one block, in order. An entry is a call, or
      {"pool": NAME}: the next call of that pool (each pool is taken in turn,
      round and round, so that the blocks bring different cases).
  "blocks": how many blocks the script sends.
  "snapshot_every_calls": a snapshot after the first block that reaches the
      next multiple of this many calls.
  A call: {"class": "valid" | "invalid" | "undecodable", "why": TEXT,
      "invoke": METHOD, "argument": JSON (absent: no argument)} or
      {..., "send": HEX}, where HEX may be a list of pieces, a piece being hex
      text or {"hex": H, "times": N}; "reply" names a pattern of "replies"
      (e2elib/matching.py) that the call's reply line must match.
  "undecodable_output": what the host writes to its standard error for each
      undecodable call.
  "memory_floor_of", "memory_tolerance_bytes", "counter_tolerance": see memory.py.
"""
import collections
import json

from e2elib import matching

from . import memory
from .session import run_to_exit

REPORTED_MISMATCHES = 5


def send_hex(pieces) -> str:
    if isinstance(pieces, str):
        return pieces
    return "".join(piece if isinstance(piece, str) else piece["hex"] * piece["times"]
                   for piece in pieces)


def script_line(channel: str, call: dict) -> str:
    if "send" in call:
        return f"send {channel} {send_hex(call['send'])}".rstrip()
    argument = json.dumps(call["argument"], ensure_ascii=False) if "argument" in call else ""
    return f"invoke {channel} {call['invoke']} {argument}".rstrip()


class StormPlan:
    """The script of the storm and, call by call, what it expects."""

    def __init__(self, data: dict):
        self.channel = data["channel"]
        self.script = []
        self.calls = []
        self.snapshot_labels = []
        pools = data["pools"]
        taken = collections.Counter()
        next_snapshot = data["snapshot_every_calls"]
        for _ in range(data["blocks"]):
            for entry in data["block"]:
                if "pool" in entry:
                    name = entry["pool"]
                    entry = pools[name][taken[name] % len(pools[name])]
                    taken[name] += 1
                self.script.append(script_line(self.channel, entry))
                self.calls.append(entry)
            if len(self.calls) >= next_snapshot:
                self.script.append("snapshot")
                self.snapshot_labels.append(f"after {len(self.calls):,} calls")
                next_snapshot += data["snapshot_every_calls"]
        self.script.append("close")


def reply_problems(plan: StormPlan, replies: list, patterns: dict, context) -> list:
    """Returns how the replies differ from what the calls expect, in order:
    the messenger answers each call before the next one is sent."""
    problems = []
    if len(replies) != len(plan.calls):
        problems.append(f"{len(replies):,} replies to {len(plan.calls):,} calls")
    mismatches = []
    for index, (call, reply) in enumerate(zip(plan.calls, replies)):
        pattern = dict(patterns[call["reply"]], method=call.get("invoke"))
        reason = matching.mismatch(pattern, reply, context)
        if reason is not None:
            mismatches.append(f"call {index + 1} ({call['why']}): {reason}")
    if mismatches:
        problems.append(f"{len(mismatches):,} replies differ from their calls' expectation, "
                        f"first: " + "; ".join(mismatches[:REPORTED_MISMATCHES]))
    return problems


def print_figures(plan: StormPlan, replies: list, seconds: float):
    by_class = collections.Counter(call["class"] for call in plan.calls)
    by_method = collections.Counter(call.get("invoke", "(raw bytes)") for call in plan.calls)
    kinds = collections.Counter(reply.get("kind") for reply in replies)
    print(f"  calls: {len(plan.calls):,} ("
          + ", ".join(f"{name} {count:,}" for name, count in sorted(by_class.items())) + ")")
    print(f"  fullscreen round trips: {by_method['toggleFullscreen'] // 2:,}; "
          f"tray cycles: {min(by_method['initTray'], by_method['destroyTray']):,}")
    print(f"  replies: {len(replies):,} ("
          + ", ".join(f"{kind} {count:,}" for kind, count in sorted(kinds.items())) + ")")
    if len(replies) > 1:
        span = (replies[-1]["ms"] - replies[0]["ms"]) / 1000.0
        rate = len(replies) / max(span, 1e-3)
        print(f"  first to last reply: {span:.1f} s ({rate:,.0f} calls/s); "
              f"process ran {seconds:.1f} s")


def run(context, data: dict, folder) -> list:
    """Runs the storm; returns the problems found (none: passed)."""
    plan = StormPlan(data)
    host, code, seconds = run_to_exit(context, "storm", plan.script, folder,
                                      data["timeout_seconds"])
    lines = host.lines()
    replies = [line for line in lines
               if line.get("t") == "reply" and line.get("channel") == plan.channel]
    print_figures(plan, replies, seconds)
    samples = memory.snapshot_samples(lines, plan.snapshot_labels)
    memory.print_samples(samples)

    problems = [] if code == 0 else [f"exit code {code}, expected 0"]
    problems += host.faults()
    match_context = matching.MatchContext(context.dist / "data" / "flutter_assets" / "assets")
    problems += reply_problems(plan, replies, data["replies"], match_context)
    undecodable = sum(1 for call in plan.calls if call["class"] == "undecodable")
    reported = host.output_lines().count(data["undecodable_output"])
    print(f"  undecodable calls reported on standard error: {reported:,} of {undecodable:,}")
    if reported != undecodable:
        problems.append(f"{reported:,} undecodable-call messages for {undecodable:,} "
                        f"undecodable calls")
    if len(samples) != len(plan.snapshot_labels):
        problems.append(f"{len(samples)} snapshots, {len(plan.snapshot_labels)} planned")
    problems += memory.flatness_problems(samples, data)
    return problems
