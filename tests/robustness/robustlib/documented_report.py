"""The read-dump example of docs/support.md: the report scripts/read-dump
prints for the engine stand-in's `crash` command. scripts/dump-example
writes it there from a fresh run; every other run compares its report with
it, so that the document cannot drift from what the reader prints (its
line numbers, its frames). Addresses and thread ids differ from run to run
and are left out of the comparison."""
import difflib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[3]
DOCUMENT = ROOT / "docs" / "support.md"
BEGIN = "<!-- read-dump example: begin -->\n```\n"
END = "```\n<!-- read-dump example: end -->"
HEX_NUMBER = re.compile(r"0x[0-9a-fA-F]+")
THREAD_NUMBER = re.compile(r"\(\d+\)$")


def example_bounds(document: str) -> tuple:
    start = document.find(BEGIN)
    end = document.find(END, start)
    if start < 0 or end < 0:
        raise ValueError(f"{DOCUMENT.relative_to(ROOT)} has no read-dump example between its markers")
    return start + len(BEGIN), end


def comparable(report: str) -> list:
    """The report's lines with every hexadecimal number and the thread's
    decimal id masked."""
    return [THREAD_NUMBER.sub("(…)", HEX_NUMBER.sub("0x…", line)) for line in report.strip().splitlines()]


def differences(document: str, report: str) -> list:
    start, end = example_bounds(document)
    return list(difflib.unified_diff(comparable(document[start:end]), comparable(report),
                                     "documented", "this run", lineterm="", n=1))


def with_example(document: str, report: str) -> str:
    start, end = example_bounds(document)
    return document[:start] + report.strip() + "\n" + document[end:]


def check_or_write(report: str, rewrite: bool) -> list:
    """Writes REPORT into the document (REWRITE), or returns how it differs
    from the documented one."""
    document = DOCUMENT.read_text(encoding="utf-8")
    try:
        if rewrite:
            DOCUMENT.write_text(with_example(document, report), encoding="utf-8")
            print(f"    wrote the read-dump example into {DOCUMENT.relative_to(ROOT)}", flush=True)
            return []
        diff = differences(document, report)
    except ValueError as error:
        return [str(error)]
    if not diff:
        return []
    return [f"the read-dump example in {DOCUMENT.relative_to(ROOT)} differs from this run's report in more "
            "than addresses and thread ids (scripts/dump-example writes it again):\n      "
            + "\n      ".join(diff)]
