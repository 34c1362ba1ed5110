"""Reference tables in the documents that restate a table of the code: each
must list exactly what the code's table holds. Each function takes the
document's text and the code's text (or the values read from it) and
returns the differences it finds."""
import re

from . import markdown

CHANNEL_DOCUMENT = "docs/app-integration.md"
CHANNEL_HEADING = "`app.tavolinix/window`"


def first_spans(rows: list, column: int = 0) -> list:
    """The first code span of each row's cell, its first word (a command's
    arguments and a cell's second form are not its name)."""
    names = []
    for row in rows:
        for span in markdown.spans(row[column]) if len(row) > column else []:
            names.append(span.split()[0])
    return names


def compared(what: str, documented, coded) -> list:
    documented, coded = set(documented), set(coded)
    problems = [f"{what}: {item} is in the code but not in the document" for item in sorted(coded - documented)]
    problems += [f"{what}: {item} is in the document but not in the code" for item in sorted(documented - coded)]
    if not coded:
        problems.append(f"{what}: nothing read from the code")
    return problems


def channel_problems(document: str, window_channel: str, tray_icon: str, flutter_window: str) -> list:
    """The channel's name, methods, events and errors."""
    problems = []
    name = re.search(r'kWindowChannelName\[\] = "([^"]+)"', flutter_window)
    if not name or f"## `{name.group(1)}`" not in document:
        problems.append(f"no section names the channel {name.group(1) if name else '?'}")
    methods = re.findall(r'\{"(\w+)",\s*&FlutterWindow::On\w+\}', window_channel)
    events = re.findall(r'SendTrayEvent\("(\w+)"\)', tray_icon)
    event_method = re.findall(r'InvokeMethod\("(\w+)"', window_channel)
    errors = re.findall(r'Error\("(\w+)",\s*"([^"]+)"\)', window_channel)
    body = markdown.section(document, "Methods")
    problems += compared("channel methods", first_spans(markdown.table(body)), methods)
    events_body = markdown.section(document, "Events")
    problems += compared("channel events", first_spans(markdown.table(events_body)), events)
    for method in event_method:
        if f"`{method}`" not in events_body:
            problems.append(f"channel events: the event method {method} is not named")
    rows = markdown.table(markdown.section(document, "Errors"))
    documented_errors = [(markdown.spans(row[0])[0], markdown.spans(row[1])[0])
                         for row in rows if len(row) > 1 and markdown.spans(row[0]) and markdown.spans(row[1])]
    problems += compared("channel errors", [f"{code}: {message}" for code, message in documented_errors],
                         [f"{code}: {message}" for code, message in errors])
    return problems


def script_command_problems(document: str, parser: str) -> list:
    """The engine stand-in's script commands."""
    commands = set(re.findall(r'name == "([a-z][a-z-]*)"', parser))
    rows = markdown.table(markdown.section(document, "The script"))
    return compared("stand-in script commands", first_spans(rows), commands)


def crash_code_problems(document: str, crash_codes: str) -> list:
    """The crash codes and their names."""
    constants = dict(re.findall(r"inline constexpr DWORD (k\w+) = (0x[0-9A-Fa-f]+);", crash_codes))
    named = re.search(r"kNamedCodes\[\] = \{(.*?)\n\};", crash_codes, re.DOTALL)
    coded = []
    for code, name in re.findall(r'\{(0x[0-9A-Fa-f]+|k\w+),\s*"([^"]+)"\}', named.group(1) if named else ""):
        coded.append(f"{int(constants.get(code, code), 16):#010x} {name}")
    rows = markdown.table(markdown.section(document, "Crash codes"))
    documented = [f"{int(markdown.spans(row[0])[0], 16):#010x} {row[1]}"
                  for row in rows if len(row) > 1 and markdown.spans(row[0])]
    return compared("crash codes", documented, coded)


def policy_problems(document: str, settings: dict) -> list:
    """The policy values: {name: (minimum, maximum, default)} as
    tests/policy reads them from host/common/policy_settings.h."""
    rows = markdown.table(markdown.section(document, "Policy templates"))
    documented = {markdown.spans(row[0])[0]: row for row in rows if len(row) > 2 and markdown.spans(row[0])}
    problems = compared("policy values", documented, settings)
    for name in sorted(set(documented) & set(settings)):
        minimum, maximum, default = settings[name]
        row = documented[name]
        numbers = set(re.findall(r"(?<![\w+])\d+", row[1]))
        if not {str(minimum), str(maximum)} <= numbers:
            problems.append(f"policy values: {name}'s range reads {row[1]!r}, the host's is {minimum} to {maximum}")
        if row[2] != str(default):
            problems.append(f"policy values: {name}'s default reads {row[2]!r}, the host's is {default}")
    return problems


def layout_problems(document: str, folders: list) -> list:
    """Every folder of the repository's top level, and of host/ and tests/,
    has a row of the source layout (a row may name a folder's subfolder)."""
    rows = markdown.table(markdown.section(document, "Source layout"))
    named = {span.rstrip("/") for row in rows if row for span in markdown.spans(row[0])}
    return [f"source layout: no row for {folder}/" for folder in folders
            if not any(name == folder or name.startswith(folder + "/") for name in named)]
