#!/usr/bin/env python3
"""Checks, in a clean repository holding this tree as it is, that a newcomer
can ask every script under scripts/ what it does without it doing anything:
- each executable file directly in scripts/ (the .py files there are
  modules the scripts import and build steps CMake runs) answers -h and
  --help with exit code 0, nothing on standard error, and a usage line
  naming it first;
- it builds nothing, starts no Wine and installs nothing: it starts with
  the address-space randomization on, so that a script which runs itself
  again under setarch before answering does so here, and with stand-ins
  first on PATH for setarch, the build tools, Wine, Xvfb and the package
  tools, each of which notes that it ran and fails;
- it writes nothing: afterwards `git status --ignored` is empty (no build/
  folder, no bytecode cache).
And the two wrappers CTest runs, wine-exec (its emulator) and
in-desktop-lane (the harnesses' wrapper), still hand on everything after an
optional leading "--", a --help there or later included, once they have run
themselves again under setarch (for real here).
Exits 1 on any problem, naming it.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
# Whatever a script would run to build, start Wine or a display, or install.
STUBBED = [
    "setarch",
    "cmake", "ctest", "make", "ninja", "clang", "clang++", "clang-19", "gcc", "g++",
    "x86_64-w64-mingw32-gcc", "x86_64-w64-mingw32-g++",
    "wine", "wine64", "wineboot", "wineserver", "winepath", "winedbg", "Xvfb",
    "import", "convert", "makensis", "wixl", "msiinfo", "osslsigncode",
    "apt-get", "dpkg-query", "npm", "node",
]
# (wrapper arguments, what the program it starts must get): "show" is a
# command that prints its arguments, and so is the stand-in for wine.
PASSED_ON = [
    (["in-desktop-lane", "--", "show", "--help"], ["--help"]),
    (["in-desktop-lane", "show", "--", "-h"], ["--", "-h"]),
    (["wine-exec", "--", "--help"], ["--help"]),
    (["wine-exec", "program.exe", "--help", "--"], ["program.exe", "--help", "--"]),
]
TIMEOUT_SECONDS = 120
GIT_ENVIRONMENT = {"GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull,
                   "GIT_AUTHOR_NAME": "check", "GIT_AUTHOR_EMAIL": "check@localhost",
                   "GIT_COMMITTER_NAME": "check", "GIT_COMMITTER_EMAIL": "check@localhost"}


def git(folder: pathlib.Path, *arguments) -> str:
    return subprocess.run(["git", "-C", str(folder), *arguments], check=True, capture_output=True,
                          text=True, env={**os.environ, **GIT_ENVIRONMENT}).stdout


def clean_repository(destination: pathlib.Path) -> None:
    """A repository of its own holding the files git would commit from this
    tree now (tracked and untracked, not ignored), as they are, committed."""
    names = git(ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0")
    for name in filter(None, names):
        source = ROOT / name
        # A tracked file deleted in the working tree is not part of it.
        if not source.exists() and not source.is_symlink():
            continue
        (destination / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, destination / name, follow_symlinks=False)
    git(destination, "init", "-q")
    git(destination, "add", "-A")
    git(destination, "commit", "-q", "-m", "the tree as it is")


def write_program(folder: pathlib.Path, name: str, body: str) -> None:
    path = folder / name
    path.write_text(f"#!/bin/sh\n{body}\n")
    path.chmod(0o755)


def environment(path_first: pathlib.Path) -> dict:
    """This environment without the project's settings, which could point a
    script at another build folder or prefix."""
    kept = {name: value for name, value in os.environ.items()
            if not name.startswith(("TAVOLINIX_", "WINE", "PYTHONDONTWRITEBYTECODE", "PYTHONPYCACHEPREFIX"))}
    return {**kept, "PATH": f"{path_first}{os.pathsep}{os.environ['PATH']}"}


def with_randomization(command: list) -> list:
    """COMMAND started with the address-space randomization on, whatever
    this process has (scripts/test turns it off for everything it starts)."""
    return [shutil.which("setarch"), os.uname().machine, *command]


def help_scripts(scripts: pathlib.Path) -> list:
    return sorted(path.name for path in scripts.iterdir()
                  if path.is_file() and os.access(path, os.X_OK) and path.suffix != ".py")


def check_help(repository: pathlib.Path, work: pathlib.Path) -> list:
    stubs, log = work / "stubs", work / "ran.log"
    stubs.mkdir()
    for name in STUBBED:
        write_program(stubs, name, f'echo "$(basename "$0") $*" >>"{log}"\nexit 97')
    problems = []
    names = help_scripts(repository / "scripts")
    if not names:
        problems.append("no script found in scripts/")
    for name in names:
        for flag in ("-h", "--help"):
            command = f"scripts/{name} {flag}"
            result = subprocess.run(with_randomization([f"scripts/{name}", flag]), cwd=repository,
                                    env=environment(stubs), capture_output=True, text=True,
                                    timeout=TIMEOUT_SECONDS)
            first = (result.stdout.splitlines() or [""])[0]
            if result.returncode != 0:
                problems.append(f"`{command}` exits {result.returncode}")
            if not re.match(rf"usage: scripts/{re.escape(name)}(\s|$)", first, re.IGNORECASE):
                problems.append(f"`{command}` starts with {first!r}, not a usage line naming it")
            if result.stderr:
                problems.append(f"`{command}` prints on standard error:\n{result.stderr}")
            if log.exists():
                problems.append(f"`{command}` ran:\n{log.read_text()}")
                log.unlink()
            changed = git(repository, "status", "--porcelain", "--ignored")
            if changed:
                problems.append(f"`{command}` left:\n{changed}")
                git(repository, "clean", "-fdxq")
                git(repository, "checkout", "-q", "--", ".")
    print(f"help: {len(names)} scripts, each asked with -h and --help")
    return problems


def check_passed_on(repository: pathlib.Path, work: pathlib.Path) -> list:
    printing = work / "printing"
    printing.mkdir()
    for name in ("show", "wine"):
        write_program(printing, name, 'for argument in "$@"; do echo "$argument"; done')
    problems = []
    for arguments, expected in PASSED_ON:
        wrapper, rest = arguments[0], arguments[1:]
        command = " ".join([f"scripts/{wrapper}", *rest])
        result = subprocess.run(with_randomization([f"scripts/{wrapper}", *rest]), cwd=repository,
                                env=environment(printing), capture_output=True, text=True,
                                timeout=TIMEOUT_SECONDS)
        got = result.stdout.splitlines()
        if result.returncode != 0 or got != expected:
            problems.append(f"`{command}` handed on {got} (exit {result.returncode}), not {expected}:\n"
                            f"{result.stderr}")
    return problems


def main() -> int:
    with tempfile.TemporaryDirectory(prefix="scripts-help-") as temporary:
        work = pathlib.Path(temporary)
        repository = work / "repository"
        repository.mkdir()
        clean_repository(repository)
        problems = check_help(repository, work) + check_passed_on(repository, work)
    for problem in problems:
        print(f"FAIL  {problem}")
    print("scripts_help: " + ("FAILED" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
