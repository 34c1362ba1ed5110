#!/usr/bin/env python3
"""Checks that the documents (README.md and docs/*.md) stay true to the
repository:
- every repository path they cite exists, and every relative link leads to
  a file and, with a fragment, to one of its headings;
- every script they cite exists and reads the options and the command word
  they give it (or hands them to a program that does: CTest for
  scripts/test, bench/run_bench.py, the robustness and model runners);
- every TAVOLINIX_ variable they cite is read somewhere, and every suite
  they name is one tests/suites.txt lists;
- the tables that restate a table of the code list exactly what the code
  holds: the app.tavolinix/window channel's methods, events and errors, the
  engine stand-in's script commands, the crash codes, and the policy values
  (host/common/policy_settings.h, read as tests/policy reads it);
- the source layout has a row for every folder at the top level and in
  host/ and tests/.
Then it shows, on small fixtures and altered copies, that each kind of fault
is caught. Exits 1 on any problem, naming it.
"""
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "policy"))

from check_policy_templates import settings_of_header  # noqa: E402
from docslib import citations, references  # noqa: E402

SKIPPED_FOLDERS = {".git", "node_modules", "__pycache__"}
# The programs a script hands its arguments to, whose options it takes too.
FORWARDED = {
    "scripts/bench": ["bench/run_bench.py"],
    "scripts/robustness": ["tests/robustness/run_robustness.py", "tests/model/run_model.py"],
}
CODE = {
    "window_channel": "host/flutter_window/window_channel.cpp",
    "tray_icon": "host/flutter_window/tray_icon.cpp",
    "flutter_window": "host/flutter_window/flutter_window.cpp",
    "script_parser": "standins/engine/script_parser.cpp",
    "crash_codes": "host/common/crash_codes.h",
    "policy_settings": "host/common/policy_settings.h",
}


def repository_files() -> dict:
    """{relative path: text, or None for a folder} of the checkout, without
    the build folders."""
    files = {}
    for path in ROOT.iterdir():
        if path.name in SKIPPED_FOLDERS or path.name.startswith("build"):
            continue
        for item in [path, *path.rglob("*")] if path.is_dir() else [path]:
            if set(item.relative_to(ROOT).parts) & SKIPPED_FOLDERS:
                continue
            relative = item.relative_to(ROOT).as_posix()
            files[relative] = item.read_text(encoding="utf-8", errors="replace") if item.is_file() else None
    return files


def ctest_help() -> str:
    return subprocess.run(["ctest", "--help"], capture_output=True, text=True, check=True).stdout


def repository(files: dict) -> citations.Repository:
    accepts = {}
    for path, text in files.items():
        if path.startswith("scripts/") and path.count("/") == 1 and text is not None:
            accepts[path] = [text] + [files.get(other) or "" for other in FORWARDED.get(path, [])]
    accepts["scripts/test"] = accepts.get("scripts/test", []) + [ctest_help()]
    sources = [text for path, text in files.items()
               if text is not None and not path.startswith(("docs/", "tests/docs/")) and path != "README.md"]
    suites = [line.split()[0] for line in (files.get("tests/suites.txt") or "").splitlines()
              if line.strip() and not line.startswith("#")]
    return citations.Repository(files, accepts, sources, suites)


def documents_of(files: dict) -> dict:
    return {path: text for path, text in files.items()
            if text is not None and (path == "README.md" or path.startswith("docs/") and path.endswith(".md"))}


def layout_folders(files: dict) -> list:
    """The folders the source layout must name."""
    return sorted(path for path, text in files.items() if text is None and
                  (path.count("/") == 0 or path.count("/") == 1 and path.startswith(("host/", "tests/"))))


def reference_problems(documents: dict, code: dict) -> list:
    settings = settings_of_header(code["policy_settings"])
    return (references.channel_problems(documents["docs/app-integration.md"], code["window_channel"],
                                        code["tray_icon"], code["flutter_window"])
            + references.script_command_problems(documents["docs/development.md"], code["script_parser"])
            + references.crash_code_problems(documents["docs/support.md"], code["crash_codes"])
            + references.policy_problems(documents["docs/deployment.md"], settings))


FIXTURE_FILES = {
    "scripts/package": 'case $1 in --dist) ;; --msi) ;; esac',
    "scripts/robustness": 'if [ "$1" = model ]; then :; fi',
    "scripts/build": "${TAVOLINIX_BUILD_TARGETS:-}",
    "scripts/test": "ctest \"$@\"  # -R",
    "docs": None,
    "docs/guide.md": "## Making it\n",
    "host/entry/main.cpp": "",
    "tests/suites.txt": "e2e all no lanes\n",
}
CITATION_FAULTS = [
    ("a path that is not there", "`host/entry/mian.cpp`"),
    ("a script that is not there", "`scripts/packge --msi`"),
    ("an option the script does not read", "`scripts/package --dist DIR --msix`"),
    ("a command the script does not have", "`scripts/robustness modle`"),
    ("an option on its own that no script of its section reads", "`scripts/package` and `--sign`"),
    ("a variable that nothing reads", "`TAVOLINIX_BUILD_TARGET=x`"),
    ("a link to no file", "[guide](docs/guid.md)"),
    ("a link to no section", "[guide](docs/guide.md#making-them)"),
    ("a suite that is not listed", "`scripts/test -R '^e3e$'`"),
]


def self_test(documents: dict, code: dict) -> list:
    problems = []
    fixture = citations.Repository(FIXTURE_FILES, {
        "scripts/package": [FIXTURE_FILES["scripts/package"]],
        "scripts/robustness": [FIXTURE_FILES["scripts/robustness"]],
        "scripts/build": [FIXTURE_FILES["scripts/build"]],
        "scripts/test": [FIXTURE_FILES["scripts/test"]]}, [FIXTURE_FILES["scripts/build"]], ["e2e"])
    sound = "`scripts/package --dist DIR --msi`, `scripts/robustness model`, `TAVOLINIX_BUILD_TARGETS`, " \
            "[guide](docs/guide.md#making-it), `host/entry/main.cpp:12`, `scripts/test -R '^e2e$'`, " \
            "`scripts/package --dist \"$(ls -t dists/* | head -n1)\" | tee log`\n"
    if citations.problems({"README.md": sound}, fixture):
        problems.append(f"self-test: sound citations reported: {citations.problems({'README.md': sound}, fixture)}")
    for what, line in CITATION_FAULTS:
        if not citations.problems({"README.md": sound + line + "\n"}, fixture):
            problems.append(f"self-test: {what} went unnoticed")
    altered = [
        ("a method the document lacks", "window_channel", '{"playSound", &FlutterWindow::OnPlaySound},',
         '{"playSound", &FlutterWindow::OnPlaySound},\n    {"setTitle", &FlutterWindow::OnSetTitle},'),
        ("an event the document lacks", "tray_icon", 'SendTrayEvent("exitApp")', 'SendTrayEvent("quitApp")'),
        ("an error message that differs", "window_channel", '"playSound requires a string asset path"',
         '"playSound needs a string"'),
        ("a script command the document lacks", "script_parser", 'name == "fastfail"', 'name == "fast-fail"'),
        ("a crash code's name that differs", "crash_codes", '"stack overflow"', '"stack exhausted"'),
        ("a policy default that differs", "policy_settings", '"RestartLimit", 0, 20, 5', '"RestartLimit", 0, 20, 6'),
        ("a channel of another name", "flutter_window", '"app.tavolinix/window"', '"app.tavolinix/windows"'),
    ]
    for what, name, old, new in altered:
        if old not in code[name]:
            problems.append(f"self-test: {CODE[name]} no longer holds {old!r}")
            continue
        if not reference_problems(documents, dict(code, **{name: code[name].replace(old, new)})):
            problems.append(f"self-test: {what} went unnoticed")
    if not references.layout_problems(documents["docs/development.md"], ["host/entry", "host/network"]):
        problems.append("self-test: a folder without a row in the source layout went unnoticed")
    return problems


def main() -> int:
    files = repository_files()
    documents = documents_of(files)
    code = {name: files[path] or "" for name, path in CODE.items()}
    problems = citations.problems(documents, repository(files))
    problems += reference_problems(documents, code)
    problems += references.layout_problems(documents["docs/development.md"], layout_folders(files))
    problems += self_test(documents, code)
    # A citation repeated in a document is one problem.
    problems = list(dict.fromkeys(problems))
    for problem in problems:
        print(f"FAIL  {problem}")
    print(f"docs: {len(documents)} documents, " + ("FAILED" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
