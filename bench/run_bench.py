#!/usr/bin/env python3
"""Runs every performance figure of Tavolinix.exe against its floor or baseline, prints
one table and writes it, with the breakdowns behind it, to bench/RESULTS.md; with a
GCC build beside the LLVM one, measures both and shows them side by side. With
--against-dist, compares the host with another revision's instead, pair by pair
(benchkit/against.py).

Run by scripts/bench, which builds the programs (and the other revision) and
prepares the X display, the Wine prefix and a persistent wineserver first.
"""
import argparse
import datetime
import json
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from benchkit import against, channel, codec, handoff, report, restart, startup  # noqa: E402
from benchkit.layout import Layout  # noqa: E402
from benchkit.wine import BenchError  # noqa: E402

# A median of fewer than 10 runs says little on a shared machine.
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
    parser.add_argument("--build-dir", type=pathlib.Path, required=True, help="the LLVM build (the shipped one)")
    parser.add_argument("--gcc-build-dir", type=pathlib.Path,
                        help="a GCC build of the same programs, measured in the same run and shown beside it")
    parser.add_argument("--runs", type=int, default=MINIMUM_RUNS)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--calls", type=int, default=100, help="timed calls per channel run, each way")
    parser.add_argument("--command", default="scripts/bench", help="the command to show in RESULTS.md")
    parser.add_argument("--results", type=pathlib.Path, required=True, help="the RESULTS.md to write")
    parser.add_argument("--against-dist", type=pathlib.Path,
                        help="instead of the floors: compare the host with the Tavolinix.exe of this dist/ "
                             "(another revision's executables beside this build's stand-ins)")
    parser.add_argument("--against-name", default="the other revision", help="what --against-dist was built from")
    args = parser.parse_args()
    if args.runs < MINIMUM_RUNS:
        parser.error(f"--runs must be at least {MINIMUM_RUNS}")
    if args.idle_seconds <= 1:
        parser.error("--idle-seconds must be more than 1 (its first second is reported apart)")

    if args.against_dist:
        return compare_against(args)

    builds = {"LLVM": Layout(args.build_dir.resolve())}
    if args.gcc_build_dir:
        builds["GCC"] = Layout(args.gcc_build_dir.resolve())
    results = {}
    try:
        for compiler, layout in builds.items():
            log(f"== the {compiler} build ({layout.build})")
            results[compiler] = measure(layout, args)
    except BenchError as error:
        log(f"bench: {error}")
        return 1

    rows = {compiler: report.figures(found, args.idle_seconds) for compiler, found in results.items()}
    sizes = {compiler: report.binary_sizes(layout) for compiler, layout in builds.items()}
    print(report.table(rows["LLVM"]))
    if "GCC" in rows:
        print()
        print(report.side_by_side(rows, sizes))
    generated = report.results_markdown(rows, sizes, results["LLVM"], args.command, context(args.runs, args.calls))
    args.results.write_text(generated + report.kept_findings(args.results), encoding="utf-8")
    log(f"written: {args.results}")
    return 0


def compare_against(args) -> int:
    """Measures this build's host and the one in --against-dist pair by pair
    and prints the ratios; writes them beside the samples, not to RESULTS.md.
    Returns 0 whatever the ratios are: a measurement, not a test."""
    build = args.build_dir.resolve()
    this_layout = Layout(build)
    other_layout = Layout(build, dist=args.against_dist.resolve(), scratch_name="bench/against")
    log(f"== this tree ({this_layout.host}) against {args.against_name} ({other_layout.host})")
    try:
        pairs = against.measure(this_layout, other_layout, args.runs, args.idle_seconds, args.calls, log)
    except BenchError as error:
        log(f"bench: {error}")
        return 1
    text = "\n".join([f"`{args.command}`, {context(args.runs, args.calls)}; {args.runs} pairs.", "",
                      against.table(against.compare(pairs), args.against_name), ""])
    print(text)
    (other_layout.scratch / "samples.json").write_text(json.dumps(pairs, indent=1), encoding="utf-8")
    written = other_layout.scratch / "against.md"
    written.write_text(text, encoding="utf-8")
    log(f"written: {written}")
    return 0


def measure(layout: Layout, args) -> dict:
    """Runs every figure against one build; keeps its samples in its scratch folder."""
    layout.scratch.mkdir(parents=True, exist_ok=True)
    layout.copy_floors()
    results = {
        "startup": startup.measure(layout, args.runs, args.idle_seconds, log),
        "handoff": handoff.measure(layout, args.runs, log),
        "loading": handoff.measure_library_loading(layout, args.runs, log),
        "channel": channel.measure(layout, args.runs, args.calls, log),
        "codec": codec.measure(layout, args.runs, log),
        "restart": restart.measure(layout, args.runs, log),
    }
    (layout.scratch / "samples.json").write_text(json.dumps(results, indent=1), encoding="utf-8")
    return results


if __name__ == "__main__":
    sys.exit(main())
