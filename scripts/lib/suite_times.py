#!/usr/bin/env python3
"""Prints each suite's time and outcome from CTest's JUnit files, the slowest
first, with the wall-clock time of each CTest run: where a run of
scripts/test spends its time.

    suite_times.py NAME=JUNIT_XML SECONDS [NAME=JUNIT_XML SECONDS ...]
"""
import sys
import xml.etree.ElementTree as ElementTree


def main(arguments: list) -> int:
    rows = []
    walls = []
    for named_file, wall in zip(arguments[::2], arguments[1::2]):
        name, path = named_file.split("=", 1)
        walls.append((name, float(wall)))
        try:
            cases = ElementTree.parse(path).getroot().iter("testcase")
        except (OSError, ElementTree.ParseError):
            continue  # that run did not get as far as writing its file
        for case in cases:
            status = case.get("status", "run")
            outcome = {"run": "passed", "fail": "FAILED"}.get(status, status)
            rows.append((float(case.get("time", 0)), case.get("name"), outcome))
    print("== Time per suite (s), the slowest first")
    for seconds, name, outcome in sorted(rows, reverse=True):
        print(f"  {seconds:8.1f}  {name:<44} {outcome}")
    for name, wall in walls:
        print(f"  {wall:8.1f}  wall-clock time of the {name} (suites run in parallel)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
