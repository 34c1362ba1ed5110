#!/usr/bin/env python3
"""Checks scripts/check-engine-exports on the built dist/ and the document's
list of what the host imports from the engine:
- the engine stand-in, which exports the whole C interface, passes;
- a library that exports none of it (a plugin stand-in) fails, naming every
  function the host imports;
- a file that is no image cannot be read (exit 2);
- the table "What the host imports" of docs/app-integration.md lists
  exactly the functions the built Tavolinix.exe imports from the engine.

Usage: check_engine_exports.py --dist DIR
Exits 1 on any problem, naming it.
"""
import argparse
import importlib.machinery
import importlib.util
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-engine-exports"
sys.path.insert(0, str(ROOT / "tests" / "docs"))

from docslib import markdown, references  # noqa: E402


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_engine_exports_script", str(SCRIPT))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def run(library: pathlib.Path, host: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-B", str(SCRIPT), str(library), "--host", str(host)],
                          capture_output=True, text=True, timeout=120)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True)
    dist = parser.parse_args().dist
    host = dist / "Tavolinix.exe"
    imported = load_script().engine_imports(host)
    problems = [] if imported else [f"{host} imports nothing from the engine"]

    cases = [
        ("the engine stand-in", dist / "flutter_windows.dll", 0, [f"present  {name}" for name in imported]),
        ("a library without the interface", dist / "app_links_plugin.dll", 1,
         [f"MISSING  {name}" for name in imported]),
        ("a file that is no image", dist / "data" / "icudtl.dat", 2, []),
    ]
    for what, library, code, lines in cases:
        result = run(library, host)
        output = result.stdout.splitlines()
        if result.returncode != code:
            problems.append(f"{what}: exit code {result.returncode}, not {code}: {result.stdout}{result.stderr}")
        problems += [f"{what}: no line {line!r}" for line in lines if line not in output]

    document = (ROOT / "docs" / "app-integration.md").read_text(encoding="utf-8")
    documented = references.first_spans(markdown.table(markdown.section(document, "What the host imports")))
    problems += references.compared("the host's engine imports in docs/app-integration.md", documented, imported)
    for problem in problems:
        print(f"FAIL  {problem}")
    print(f"engine exports: {len(imported)} imported functions, " + ("FAILED" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
