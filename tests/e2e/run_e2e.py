#!/usr/bin/env python3
"""Runs the end-to-end scenarios against a built dist/ under Wine.

Each scenario starts the real Tavolinix.exe as a user would (`wine
dist/Tavolinix.exe [args]`), drives it through the engine stand-in's script,
and checks the stand-in's transcript, exit codes and leftover processes
(scenario format: e2elib/scenario.py; patterns: e2elib/matching.py).

Needs an X display and the project's Wine prefix: scripts/test provides both
(a private Xvfb, a 3840x2160 virtual desktop, a running wineserver). The
scenarios run one at a time: two Tavolinix windows on one desktop would hand
off to each other.

Usage: run_e2e.py --dist DIR --close-window EXE --demo-driver EXE [--work-dir DIR] [--keep]
                  [-k REGEX] [SCENARIO_FILE_OR_DIR...]
Prints one line per scenario (with the reason and the transcript tails on
failure) and a closing line "N passed, M failed"; exits 1 on any failure.
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import sys
import time
import uuid

from e2elib.scenario import ScenarioRun, Settings
from e2elib.wine import wine_environment

HERE = pathlib.Path(__file__).resolve().parent
TAIL_LINES = 15


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True,
                        help="the dist/ folder holding Tavolinix.exe")
    parser.add_argument("--close-window", type=pathlib.Path, required=True,
                        help="close_window.exe")
    parser.add_argument("--demo-driver", type=pathlib.Path, required=True,
                        help="demo_driver.exe")
    parser.add_argument("--work-dir", type=pathlib.Path,
                        help="where scenarios keep their files (default: DIST/../e2e)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the files of passed scenarios too")
    parser.add_argument("-k", dest="pattern", default="",
                        help="run only scenarios whose name matches this regular expression")
    parser.add_argument("sources", nargs="*", type=pathlib.Path,
                        default=[HERE / "scenarios"],
                        help="scenario files, or folders of *.json (default: scenarios/)")
    return parser.parse_args()


def scenario_files(sources):
    for source in sources:
        if source.is_dir():
            yield from sorted(source.glob("*.json"))
        else:
            yield source


def substitute(value, case: dict):
    """Fills "${key}" from a case: a string that is nothing but "${key}"
    takes the case's value with its type, other strings take its text."""
    if isinstance(value, dict):
        return {key: substitute(item, case) for key, item in value.items()}
    if isinstance(value, list):
        return [substitute(item, case) for item in value]
    if isinstance(value, str):
        whole = re.fullmatch(r"\$\{(\w+)\}", value)
        if whole:
            return case[whole.group(1)]
        return re.sub(r"\$\{(\w+)\}", lambda found: str(case[found.group(1)]), value)
    return value


def expand(scenario: dict):
    """A scenario with "cases" is a table: one scenario per case."""
    if "cases" not in scenario:
        yield scenario
        return
    template = {key: value for key, value in scenario.items() if key != "cases"}
    for case in scenario["cases"]:
        label = case.get("case") or ", ".join(f"{key}={value}" for key, value in case.items())
        expanded = substitute(template, case)
        expanded["name"] = f"{scenario['name']} [{label}]"
        yield expanded


def load_scenarios(sources, pattern: str):
    selected = []
    for path in scenario_files(sources):
        group = json.loads(path.read_text(encoding="utf-8"))
        for scenario in group["scenarios"]:
            for expanded in expand(scenario):
                expanded["name"] = f"{path.stem}: {expanded['name']}"
                if re.search(pattern, expanded["name"]):
                    selected.append(expanded)
    return selected


def folder_name(index: int, name: str) -> str:
    """Returns a short folder name, unique in the run by its number; a long
    name keeps its end too, where a case's label stands."""
    slug = re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-")
    if len(slug) > 60:
        slug = slug[:40] + "--" + slug[-18:]
    return f"{index:02d}-{slug}"


def report_failure(reason: str, tails: dict):
    print(f"      {reason}")
    for title, lines in tails.items():
        print(f"      --- {title} (last {TAIL_LINES} lines)")
        for line in lines:
            print(f"      | {line}")


def main() -> int:
    arguments = parse_arguments()
    if not os.environ.get("DISPLAY"):
        print("run_e2e: no X display (DISPLAY is unset); run it through scripts/test",
              file=sys.stderr)
        return 2
    dist = arguments.dist.resolve()
    build_dir = pathlib.Path(os.environ.get("TAVOLINIX_BUILD_DIR", dist.parent))
    settings = Settings(dist, arguments.close_window.resolve(), arguments.demo_driver.resolve(),
                        wine_environment(build_dir))
    work_root = (arguments.work_dir or dist.parent / "e2e").resolve()
    scenarios = load_scenarios(arguments.sources, arguments.pattern)
    if not scenarios:
        print(f"run_e2e: no scenario matches {arguments.pattern!r}", file=sys.stderr)
        return 2
    run_token = uuid.uuid4().hex
    # The files of an earlier run would be taken for this run's.
    for earlier in work_root.glob("[0-9][0-9]-*"):
        shutil.rmtree(earlier, ignore_errors=True)

    passed = failed = 0
    for index, scenario in enumerate(scenarios):
        work_dir = work_root / folder_name(index, scenario["name"])
        work_dir.mkdir(parents=True)
        started = time.monotonic()
        run = ScenarioRun(scenario, settings, work_dir, f"{run_token}-{index}")
        reason = run.run()
        elapsed = time.monotonic() - started
        if reason is None:
            passed += 1
            print(f"PASS  {scenario['name']}  ({elapsed:.1f} s)", flush=True)
            if not arguments.keep:
                shutil.rmtree(work_dir, ignore_errors=True)
        else:
            failed += 1
            print(f"FAIL  {scenario['name']}  ({elapsed:.1f} s)  files: {work_dir}")
            report_failure(reason, run.tails(TAIL_LINES))
            sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
