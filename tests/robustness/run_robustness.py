#!/usr/bin/env python3
"""Runs one robustness harness against a built dist/ under Wine.

Harnesses (robustlib/<name>.py; their data: data/<name>.json):
  channel-storm   thousands of calls on the window-control channel, each
                  answered exactly once, memory flat
  message-storm   a hundred thousand posted window messages that must not end
                  the window, memory flat
  startup-faults  a broken copy of dist/ per case: the process ends, before
                  any frame, and leaves nothing behind
  launch-storm    simultaneous launches, round after round: exactly one
                  instance each round, every argument delivered exactly once
  single-instance an owner killed, an instance closing, an instance not
                  answering, a link slow to be taken, a watchdog holding the
                  instance, an owner never ready: no second instance, no lost
                  or doubled link
  log-rotation    the log over ten rotations in one instance's life: every
                  kept file there, no line lost or doubled, the crash's
                  line in the current file
  diagnostics     the log file on a till and crash dumps, the host started
                  as the shell starts it
  dump-reader     a crash's dump read back with the symbol folder alone
                  (scripts/read-dump)
  watchdog        every kind of fault and a hang restarted once, orderly
                  ends left alone, a crash loop bounded
  soak            the endurance run: a till's hours compressed (one soak
                  minute an hour), with faults, launches and chatter; not
                  part of scripts/test (scripts/robustness soak)

Each prints its figures for a report and a closing PASS or FAIL line;
time limits are hang guards only. Needs an X display and the project's Wine
prefix: scripts/test and scripts/robustness provide both. The harness's
processes carry a token of their own, so that its leftovers are found and
ended; a Tavolinix window of another program on the same desktop would take
the launches as second instances, so harnesses run one at a time.

Usage: run_robustness.py HARNESS --dist DIR --close-window EXE [--start-as-shell EXE]
                         [--hold-file EXE] [--hold-event EXE] [--work-dir DIR]
                         [--demo-driver EXE] [--data FILE] [--rounds N]
                         [--minutes M] [--seed S] [--record FILE]
                         [--rewrite-example] [--keep]
Exits 0 when the harness passed, 1 when it found a problem, 2 on bad usage.
"""
import argparse
import json
import os
import pathlib
import shutil
import sys
import time
import uuid

HERE = pathlib.Path(__file__).resolve().parent
# The end-to-end runner's library: starting Wine programs, reading transcripts,
# matching lines against patterns.
sys.path.insert(0, str(HERE.parent / "e2e"))

from e2elib.wine import wine_environment  # noqa: E402
from robustlib import (channel_storm, diagnostics, dump_reader, launch_storm, log_rotation,  # noqa: E402
                       message_storm, single_instance, soak, startup_faults, watchdog)
from robustlib.session import Context, HarnessFailed, end_leftovers  # noqa: E402

HARNESSES = {
    "channel-storm": channel_storm,
    "message-storm": message_storm,
    "startup-faults": startup_faults,
    "launch-storm": launch_storm,
    "single-instance": single_instance,
    "diagnostics": diagnostics,
    "log-rotation": log_rotation,
    "dump-reader": dump_reader,
    "watchdog": watchdog,
    "soak": soak,
}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("harness", choices=sorted(HARNESSES))
    parser.add_argument("--dist", type=pathlib.Path, required=True,
                        help="the dist/ folder holding Tavolinix.exe")
    parser.add_argument("--close-window", type=pathlib.Path, required=True,
                        help="close_window.exe")
    parser.add_argument("--work-dir", type=pathlib.Path,
                        help="where the harness keeps its files (default: DIST/../robustness)")
    parser.add_argument("--start-as-shell", type=pathlib.Path,
                        help="start_as_shell.exe (diagnostics, dump-reader)")
    parser.add_argument("--hold-file", type=pathlib.Path,
                        help="hold_file.exe (diagnostics)")
    parser.add_argument("--hold-event", type=pathlib.Path,
                        help="hold_event.exe (single-instance)")
    parser.add_argument("--demo-driver", type=pathlib.Path,
                        help="demo_driver.exe (soak: tray clicks and menu choices from outside)")
    parser.add_argument("--data", type=pathlib.Path,
                        help="the harness's data (default: data/<harness>.json)")
    parser.add_argument("--rounds", type=int,
                        help="run this many rounds instead of the data's (launch-storm, "
                             "message-storm)")
    parser.add_argument("--blocks", type=int,
                        help="send this many blocks of calls instead of the data's (channel-storm)")
    parser.add_argument("--minutes", type=int, help="soak minutes (soak; one stands for an hour)")
    parser.add_argument("--seed", type=int, help="the seed of the soak's schedule (soak)")
    parser.add_argument("--record", type=pathlib.Path,
                        help="soak: also write the report to this file (the documentation's copy)")
    parser.add_argument("--rewrite-example", action="store_true", default=None,
                        help="write the crash's report into docs/support.md instead of comparing it "
                             "(dump-reader; scripts/dump-example)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the harness's files when it passed too")
    return parser.parse_args()


def load_data(arguments) -> dict:
    path = arguments.data or HERE / "data" / f"{arguments.harness.replace('-', '_')}.json"
    data = json.loads(path.read_text(encoding="utf-8"))
    if arguments.rounds is not None:
        if "rounds" not in data:
            raise SystemExit(f"run_robustness: {arguments.harness} has no rounds")
        data["rounds"] = arguments.rounds
    if arguments.record is not None:
        data["record"] = str(arguments.record.resolve())
    for name in ("minutes", "seed", "rewrite_example"):
        if getattr(arguments, name) is not None:
            if name not in data:
                raise SystemExit(f"run_robustness: {arguments.harness} has no {name}")
            data[name] = getattr(arguments, name)
    if arguments.blocks is not None:
        if "blocks" not in data:
            raise SystemExit(f"run_robustness: {arguments.harness} has no blocks")
        data["blocks"] = arguments.blocks
    return data


def main() -> int:
    arguments = parse_arguments()
    if not os.environ.get("DISPLAY"):
        print("run_robustness: no X display (DISPLAY is unset); run it through scripts/test "
              "or scripts/robustness", file=sys.stderr)
        return 2
    data = load_data(arguments)
    dist = arguments.dist.resolve()
    build_dir = pathlib.Path(os.environ.get("TAVOLINIX_BUILD_DIR", dist.parent))
    work_root = (arguments.work_dir or dist.parent / "robustness").resolve()
    folder = work_root / arguments.harness
    # The files of an earlier run would be taken for this run's.
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    launcher = arguments.start_as_shell.resolve() if arguments.start_as_shell else None
    context = Context(dist, arguments.close_window.resolve(), wine_environment(build_dir),
                      folder, uuid.uuid4().hex, launcher)
    context.hold_file = arguments.hold_file.resolve() if arguments.hold_file else None
    context.hold_event = arguments.hold_event.resolve() if arguments.hold_event else None
    context.demo_driver = arguments.demo_driver.resolve() if arguments.demo_driver else None

    print(f"== {arguments.harness}: {data['description']}", flush=True)
    started = time.monotonic()
    try:
        problems = HARNESSES[arguments.harness].run(context, data, folder)
    except HarnessFailed as failure:
        problems = [str(failure)]
    finally:
        leftovers = end_leftovers(context)
    problems += leftovers
    elapsed = time.monotonic() - started
    if problems:
        print(f"FAIL  {arguments.harness}  ({elapsed:.1f} s)  files: {folder}")
        for problem in problems:
            print(f"      {problem}")
        return 1
    print(f"PASS  {arguments.harness}  ({elapsed:.1f} s)")
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
