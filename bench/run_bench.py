#!/usr/bin/env python3
"""Runs every performance figure of Tavolinix.exe against its floor or baseline, prints
one table and writes it, with the breakdowns behind it, to bench/RESULTS.md.

Run by scripts/bench, which builds the programs and prepares the X display,
the Wine prefix and a persistent wineserver first.
"""
import argparse
import datetime
import json
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from benchkit import channel, codec, handoff, report, startup  # noqa: E402
from benchkit.layout import Layout  # noqa: E402
from benchkit.wine import BenchError  # noqa: E402

# The issue asks for the median of at least 10 runs.
MINIMUM_RUNS = 10


def log(text: str) -> None:
    print(text, file=sys.stderr, flush=True)


def context(runs: int, calls: int) -> str:
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    cores = len(os.sched_getaffinity(0))
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return f"{when}, {wine}, {cores} cores, {runs} runs per figure ({calls} timed calls per channel run)"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=pathlib.Path, required=True)
    parser.add_argument("--runs", type=int, default=MINIMUM_RUNS)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--calls", type=int, default=100, help="timed calls per channel run, each way")
    parser.add_argument("--command", default="scripts/bench", help="the command to show in RESULTS.md")
    parser.add_argument("--results", type=pathlib.Path, required=True, help="the RESULTS.md to write")
    args = parser.parse_args()
    if args.runs < MINIMUM_RUNS:
        parser.error(f"--runs must be at least {MINIMUM_RUNS}")
    if args.idle_seconds <= 1:
        parser.error("--idle-seconds must be more than 1 (its first second is reported apart)")

    layout = Layout(args.build_dir.resolve())
    layout.scratch.mkdir(parents=True, exist_ok=True)
    layout.copy_floors()
    try:
        results = {
            "startup": startup.measure(layout, args.runs, args.idle_seconds, log),
            "handoff": handoff.measure(layout, args.runs, log),
            "loading": handoff.measure_library_loading(layout, args.runs, log),
            "channel": channel.measure(layout, args.runs, args.calls, log),
            "codec": codec.measure(layout, args.runs, log),
        }
    except BenchError as error:
        log(f"bench: {error}")
        return 1
    (layout.scratch / "samples.json").write_text(json.dumps(results, indent=1), encoding="utf-8")

    rows = report.figures(results, args.idle_seconds)
    print(report.table(rows))
    args.results.write_text(
        report.results_markdown(rows, results, args.command, context(args.runs, args.calls)), encoding="utf-8")
    log(f"written: {args.results} (samples: {layout.scratch / 'samples.json'})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
