"""Reads the build's compile_commands.json: which sources of ours the
Visual Studio build compiles, with what definitions and include folders, and
where the MinGW build put their objects. And the checks' common report."""
import json
import pathlib
import shlex
from dataclasses import dataclass

# Folders of the Visual Studio build's sources (the tests are not built there).
BUILT_FOLDERS = ("host", "standins", "tools", "bench", "resources", "setup_guard")


@dataclass
class Compilation:
    source: pathlib.Path
    directory: pathlib.Path
    # The definitions, include folders and language standard, response files read.
    arguments: list
    object_file: pathlib.Path


def _kept_arguments(words: list, directory: pathlib.Path) -> list:
    kept = []
    words = iter(words)
    for word in words:
        if word.startswith("@"):
            kept += _kept_arguments(shlex.split((directory / word[1:]).read_text()), directory)
        elif word in ("-isystem", "-I", "-D"):
            kept += [word, next(words)]
        elif word.startswith(("-D", "-I", "-isystem", "-std=")):
            kept.append(word)
    return kept


def compilations_of_ours(compile_commands: pathlib.Path, root: pathlib.Path) -> list:
    """Returns a Compilation for each C/C++ source of the Visual Studio build."""
    found = []
    for entry in json.loads(compile_commands.read_text()):
        source = pathlib.Path(entry["file"]).resolve()
        if root not in source.parents or source.relative_to(root).parts[0] not in BUILT_FOLDERS:
            continue
        if source.suffix not in (".c", ".cpp"):
            continue
        words = entry.get("arguments") or shlex.split(entry["command"])
        directory = pathlib.Path(entry["directory"])
        output = words[words.index("-o") + 1]
        found.append(Compilation(source, directory, _kept_arguments(words[1:], directory),
                                 directory / output))
    return found


def report(summary: str, faults: list) -> int:
    """Prints each fault and the summary; returns the check's exit code."""
    for fault in faults:
        print(fault)
    print(f"{summary}, {len(faults)} faults")
    return 1 if faults else 0
