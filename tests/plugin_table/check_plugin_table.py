#!/usr/bin/env python3
"""Checks every place that names the plugins against the one table of them,
kPlugins in host/plugins/plugin_registrant.cpp (registrar name and
registration function, in call order), with each function's library as
host/plugins/plugin_imports.h declares it (a comment naming the library
above each import; firebase_core is compiled into the executable).

FOLLOWERS lists the places: each a file, what its entries name (registrar
names, registration functions, libraries, or rows of them), and how to read
them. Each must name exactly the table's plugins, in the table's order
where it lists them in order. Then it shows, on a copy of the table
without one plugin, that every place is found out. Exits 1 on any problem,
naming it.
"""
import dataclasses
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLE = "host/plugins/plugin_registrant.cpp"
IMPORTS = "host/plugins/plugin_imports.h"
ENGINE_LIBRARY = "flutter_windows.dll"


@dataclasses.dataclass(frozen=True)
class Plugin:
    registrar: str
    function: str
    library: str  # without ".dll"; empty: compiled into the executable


@dataclasses.dataclass(frozen=True)
class Follower:
    path: str
    # What each entry's groups name, in order: "registrar", "function" or
    # "library" (a library's name, with or without ".dll").
    fields: tuple
    # Where the list is, and how each entry of it reads.
    block: str
    entry: str
    ordered: bool
    # Whether plugins compiled into the executable belong to the list.
    compiled_in: bool = True


FOLLOWERS = (
    Follower(IMPORTS, ("function",), r"(.*)", r"void (\w+RegisterWithRegistrar)\(", False),
    Follower("standins/plugins/CMakeLists.txt", ("library", "registrar", "function"),
             r"set\(plugin_standins(.*?)\)", r'"(\w+)\s+(\w+)\s+(\w+)"', True, compiled_in=False),
    Follower("tests/unit/plugins/plugin_registrant_test.cpp", ("registrar",), r"kExpectedNames = \{(.*?)\};",
             r'"(\w+)"', True),
    Follower("tests/unit/flutter_window/flutter_window_test.cpp", ("registrar",),
             r"kPluginNames\[\]\[\d+\] = \{(.*?)\};", r'"(\w+)"', True),
    Follower("tests/e2e/scenarios/startup.json", ("registrar",),
             r'"where": \{"t": "registrar"\}, "exactly": \[(.*?)\]', r'\{"plugin": "(\w+)"\}', True),
    Follower("tests/unit/resources/resources_test.cpp", ("library",), r"IsSupersetOf\(\{(.*?)\}\)",
             r'"(\w+)\.dll"', False, compiled_in=False),
    Follower("tests/robustness/data/startup_faults.json", ("library",), r"(.*)", r'"remove": "(\w+)\.dll"', False,
             compiled_in=False),
    Follower("bench/host_library_imports.cpp", ("function",), r"kHostLibraryImports\[\] = \{(.*?)\};",
             r"&(\w+RegisterWithRegistrar)\)", True, compiled_in=False),
    Follower("docs/app-integration.md", ("registrar", "function", "library"),
             r"\| registrar name \|.*?\n((?:\|.*\n)+)",
             r"\| `(\w+)` \| `(\w+)` \| (?:`(\w+)\.dll`|compiled into `Tavolinix\.exe`) \|", True),
    Follower("docs/app-integration.md", ("library",), r"```\nTavolinix\.exe(.*?)```", r"^(\w+_plugin)\.dll", True,
             compiled_in=False),
)


def read_table(table: str, imports: str) -> list:
    libraries = {function: library for library, function in
                 re.findall(r"// (\w+)\.dll\n__declspec\(dllimport\) void (\w+)\(", imports)}
    return [Plugin(registrar, function, libraries.get(function, ""))
            for registrar, function in re.findall(r'\{"(\w+)", &(\w+)\}', table)]


def entries(follower: Follower, text: str):
    """What the follower's list names, each entry a tuple of its fields;
    None when the list is not found. The engine library is no plugin."""
    block = re.search(follower.block, text, re.DOTALL)
    if block is None:
        return None
    found = [tuple(group or "" for group in match.groups())
             for match in re.finditer(follower.entry, block.group(1), re.MULTILINE)]
    return [entry for entry in found if entry != (ENGINE_LIBRARY.removesuffix(".dll"),)]


def follower_problems(follower: Follower, text: str, plugins: list) -> list:
    expected = [tuple(getattr(plugin, field) for field in follower.fields)
                for plugin in plugins if follower.compiled_in or plugin.library]
    found = entries(follower, text)
    if found is None:
        return [f"{follower.path}: its list of plugins is not where this check reads it"]
    if follower.ordered and found != expected or sorted(found) != sorted(expected):
        missing = [item for item in expected if item not in found]
        extra = [item for item in found if item not in expected]
        return [f"{follower.path}: its {'/'.join(follower.fields)} list differs from {TABLE}'s"
                + (f"; missing {missing}" if missing else "") + (f"; not in the table {extra}" if extra else "")
                + ("" if missing or extra else "; another order")]
    return []


def problems(texts: dict) -> list:
    plugins = read_table(texts[TABLE], texts[IMPORTS])
    found = [] if plugins else [f"{TABLE}: no plugins read"]
    found += [f"{IMPORTS}: {plugin.function} has no library comment"
              for plugin in plugins if not plugin.library and plugin.registrar != "FirebaseCorePluginCApi"]
    for follower in FOLLOWERS:
        found += follower_problems(follower, texts[follower.path], plugins)
    return found


def main() -> int:
    paths = {TABLE, IMPORTS} | {follower.path for follower in FOLLOWERS}
    texts = {path: (ROOT / path).read_text(encoding="utf-8") for path in paths}
    found = problems(texts)
    dropped = re.sub(r'\s*\{"WindowManagerPlugin", &\w+\},', "", texts[TABLE])
    plugins = read_table(dropped, texts[IMPORTS])
    for follower in FOLLOWERS:
        if not follower_problems(follower, texts[follower.path], plugins):
            found.append(f"self-test: {follower.path} went on naming a plugin dropped from the table")
    for problem in found:
        print(f"FAIL  {problem}")
    print(f"plugin table: {len(FOLLOWERS)} places, " + ("FAILED" if found else "passed"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
