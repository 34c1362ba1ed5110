"""Prints what the suites that CTest arguments select need before they run,
from tests/suites.txt, as KEY=VALUE lines for scripts/test:

  windows=all | windows=none | windows=TARGET[,TARGET...]
  native=yes|no
  wine=lanes|small|none
  suites=N  (how many lines of the table the arguments select)

Only -R/--tests-regex and -E/--exclude-regex are read; any other argument
that selects tests (labels, indexes, files, a rerun of failures) makes every
suite count, as does a suite CTest lists that matches no line. A suite that
CTest lists without a line in the table is an error (exit 1): its needs would
go unprepared.

Usage: suite_needs.py TABLE LISTED_NAMES_FILE [CTEST ARGUMENT...]
"""
import re
import sys

SELECTING = {"-L", "--label-regex", "-LE", "--label-exclude", "-I", "--tests-information",
             "-U", "--union", "--rerun-failed", "--tests-from-file", "--exclude-from-file",
             "-FA", "--fixture-exclude-any", "-FS", "--fixture-exclude-setup",
             "-FC", "--fixture-exclude-cleanup"}
WINE_ORDER = ["none", "lanes", "small"]


def read_table(path: str) -> dict:
    table = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 4 or words[2] not in ("yes", "no") or words[3] not in WINE_ORDER:
                raise SystemExit(f"{path}:{number}: want SUITE WINDOWS yes|no none|lanes|small: {line.strip()}")
            table[words[0]] = {"windows": words[1], "native": words[2] == "yes", "wine": words[3]}
    return table


def selection(arguments: list):
    """Returns (include, exclude) regular expressions, or None when an
    argument selects in a way not read here."""
    include = exclude = None
    index = 0
    while index < len(arguments):
        argument = arguments[index]
        name, _, attached = argument.partition("=")
        if name in ("-R", "--tests-regex", "-E", "--exclude-regex"):
            value = attached if attached else (arguments[index + 1] if index + 1 < len(arguments) else "")
            index += 1 if attached else 2
            if name in ("-R", "--tests-regex"):
                include = value
            else:
                exclude = value
            continue
        if name in SELECTING:
            return None
        index += 1
    return include, exclude


def main() -> int:
    table_path, listed_path, *arguments = sys.argv[1:]
    table = read_table(table_path)
    with open(listed_path, encoding="utf-8") as listed_file:
        listed = [name.strip() for name in listed_file if name.strip()]
    missing = [name for name in listed if name not in table]
    if missing:
        print(f"scripts/test: {', '.join(missing)} not in {table_path}: say there what "
              "each needs before it runs", file=sys.stderr)
        return 1
    chosen = selection(arguments)
    names = list(table)
    if chosen is not None:
        include, exclude = chosen
        names = [name for name in names
                 if (include is None or re.search(include, name)) and not (exclude and re.search(exclude, name))]
    needs = [table[name] for name in names]
    windows = {need["windows"] for need in needs} - {"none"}
    if "all" in windows:
        windows_value = "all"
    elif windows:
        windows_value = ",".join(sorted({target for value in windows for target in value.split(",")}))
    else:
        windows_value = "none"
    print(f"windows={windows_value}")
    print(f"native={'yes' if any(need['native'] for need in needs) else 'no'}")
    print(f"wine={max((need['wine'] for need in needs), key=WINE_ORDER.index, default='none')}")
    print(f"suites={len(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
