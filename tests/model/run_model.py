#!/usr/bin/env python3
"""Random sessions against a model: the real Tavolinix.exe driven by generated
scripts, every step checked, failures shrunk.

Each session starts Tavolinix.exe under Wine with a generated stand-in script
(window-channel calls with good and bad arguments, minimize, maximize and
restore, DPI changes, shell restarts, tray clicks and its menu, messages the
engine claims, second launches with links) and a snapshot after every step
that can change the window, then replays the transcript against the model
(modellib/model.py): every reply, every event and every snapshot, every call
answered exactly once, no misuse or script error, exit code 0 on close.
A failing session is shrunk by Hypothesis and printed with its seed as a
script and as an end-to-end scenario.

Needs an X display and the project's Wine prefix: scripts/test and
scripts/robustness provide both.

Usage: run_model.py --dist DIR --close-window EXE --demo-driver EXE
                    [--sessions N] [--steps M] [--seed S] [--shrink-minutes T]
                    [--work-dir DIR] [--keep]
Exits 0 when every session matched the model, 1 when one did not, 2 on bad
usage.
"""
import argparse
import os
import pathlib
import shutil
import sys
import time
import uuid

HERE = pathlib.Path(__file__).resolve().parent
# The end-to-end runner's library (Wine environment, transcripts, codec
# texts) and the robustness harnesses' (starting and watching the host).
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "robustness"))

from e2elib.matching import MatchContext  # noqa: E402
from e2elib.wine import wine_environment  # noqa: E402
from robustlib.session import Context  # noqa: E402
from modellib import model  # noqa: E402
from modellib.runner import SessionRunner  # noqa: E402
from modellib.search import Search, print_finding  # noqa: E402


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True,
                        help="the dist/ folder holding Tavolinix.exe")
    parser.add_argument("--close-window", type=pathlib.Path, required=True,
                        help="close_window.exe")
    parser.add_argument("--demo-driver", type=pathlib.Path, required=True,
                        help="demo_driver.exe (its tray click lets a script go on "
                             "after a second launch)")
    parser.add_argument("--sessions", type=int, default=12, help="sessions to generate")
    parser.add_argument("--steps", type=int, default=20, help="at most this many steps a session")
    parser.add_argument("--seed", type=int, default=1,
                        help="seed of the first round of sessions; round k uses seed+k")
    parser.add_argument("--shrink-minutes", type=float, default=10.0,
                        help="how long to shrink one failure at most")
    parser.add_argument("--work-dir", type=pathlib.Path,
                        help="where sessions keep their files (default: DIST/../model)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the files of passed sessions too")
    arguments = parser.parse_args()
    if arguments.sessions < 1 or arguments.steps < 1:
        parser.error("--sessions and --steps must be at least 1")
    return arguments


def main() -> int:
    arguments = parse_arguments()
    if not os.environ.get("DISPLAY"):
        print("run_model: no X display (DISPLAY is unset); run it through scripts/test "
              "or scripts/robustness model", file=sys.stderr)
        return 2
    dist = arguments.dist.resolve()
    build_dir = pathlib.Path(os.environ.get("TAVOLINIX_BUILD_DIR", dist.parent))
    work_root = (arguments.work_dir or dist.parent / "model").resolve()
    # The files of an earlier run would be taken for this run's.
    shutil.rmtree(work_root, ignore_errors=True)
    work_root.mkdir(parents=True)
    context = Context(dist, arguments.close_window.resolve(), wine_environment(build_dir),
                      work_root, uuid.uuid4().hex)
    assets = MatchContext(dist / "data" / "flutter_assets" / "assets")
    runner = SessionRunner(context, arguments.demo_driver.resolve(),
                           assets.wav_milliseconds(model.PLAYING_ASSET))
    search = Search(runner, work_root, arguments.steps, arguments.shrink_minutes * 60,
                    arguments.keep)

    print(f"== model: {arguments.sessions} sessions of at most {arguments.steps} steps, "
          f"first seed {arguments.seed}", flush=True)
    started = time.monotonic()
    search.run(arguments.sessions, arguments.seed)
    minutes = (time.monotonic() - started) / 60
    for finding in search.findings:
        print_finding(finding)
    print(f"model: {search.generated} sessions ({search.generated_steps} steps) generated, "
          f"{runner.count} runs in all (shrinking included), {minutes:.1f} min, "
          f"{search.generated / minutes if minutes else 0:.1f} sessions per minute, "
          f"{len(search.findings)} failures")
    if search.findings:
        print(f"FAIL  model  files: {work_root}")
        return 1
    print("PASS  model")
    if not arguments.keep:
        shutil.rmtree(work_root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
