"""The steps a generated session is made of, and the script lines of each.

A step is a small immutable value: Hypothesis generates and shrinks lists of
them, the model replays them, and each renders itself as the stand-in's
script lines (../../shared interface: `invoke`, `send`, `post`, `sendmsg`,
`dpichanged`, `shell-restart`, `menu`, `handle`, `snapshot`). A step that can
change what a snapshot shows is followed by a `snapshot` line. A session
is kept with its files as JSON (to_json, from_json), so that its transcript
can be checked against the model again later.
"""
from dataclasses import dataclass, fields
from typing import Tuple

WINDOW_CHANNEL = "app.tavolinix/window"
LINK_CHANNEL = "standin/plugin/AppLinksPluginCApi/link"
# A channel nobody handles: the script sends on it to tell the runner that a
# second launch is due now (the stand-in records its empty reply).
HANDOFF_MARKER_CHANNEL = "standin/model/handoff"
# The barrier after a second launch: the runner posts a tray click once that
# launch has exited, and the script waits for the host's event.
BARRIER_WAIT_MS = 60000

# isFullscreen encoded by the standard method codec, null argument: the one
# raw message the host must take as a call.
IS_FULLSCREEN_CALL_HEX = "070c697346756c6c73637265656e00"

WM_SYSCOMMAND = 0x0112
WM_FONTCHANGE = 0x001D
WM_COMMAND = 0x0111
WM_DPICHANGED = 0x02E0
TRAY_CALLBACK = 0x8001
WM_RBUTTONUP = 0x0205
SYSTEM_COMMANDS = {"minimize": 0xF020, "maximize": 0xF030, "restore": 0xF120}


@dataclass(frozen=True)
class Invoke:
    """A method call on the window channel; `argument` is the JSON text after
    the method name ("" for no argument)."""
    method: str
    argument: str = ""

    def lines(self):
        line = f"invoke {WINDOW_CHANNEL} {self.method}"
        yield f"{line} {self.argument}" if self.argument else line
        if self.method in ("toggleFullscreen", "initTray", "destroyTray", "playSound"):
            yield "snapshot"


@dataclass(frozen=True)
class SendRaw:
    """Raw bytes on the window channel, as an application with another codec
    would send them."""
    hex: str

    def lines(self):
        yield f"send {WINDOW_CHANNEL} {self.hex}".rstrip()


@dataclass(frozen=True)
class SystemCommand:
    """WM_SYSCOMMAND minimize, maximize or restore, posted or sent."""
    command: str
    how: str  # "post" or "sendmsg"

    def lines(self):
        yield f"{self.how} 0x{WM_SYSCOMMAND:04X} 0x{SYSTEM_COMMANDS[self.command]:04X} 0"
        yield "snapshot"


@dataclass(frozen=True)
class DpiChange:
    """WM_DPICHANGED with a suggested window rectangle."""
    dpi: int
    rect: Tuple[int, int, int, int]

    def lines(self):
        yield "dpichanged {} {} {} {} {}".format(self.dpi, *self.rect)
        yield "snapshot"


@dataclass(frozen=True)
class ShellRestart:
    def lines(self):
        yield "shell-restart"
        yield "snapshot"


@dataclass(frozen=True)
class TrayNotification:
    """The tray icon's callback message with a mouse message other than the
    right click (which opens the menu: TrayMenu)."""
    mouse_message: int

    def lines(self):
        yield f"post 0x{TRAY_CALLBACK:04X} 1 0x{self.mouse_message:04X}"


@dataclass(frozen=True)
class TrayMenu:
    """A right click on the tray icon, `inside` run while its menu is open,
    then the menu cancelled (choice 0) or its item `choice` chosen."""
    inside: Tuple[object, ...]
    choice: int

    def lines(self):
        yield f"post 0x{TRAY_CALLBACK:04X} 1 0x{WM_RBUTTONUP:04X}"
        for step in self.inside:
            yield from step.lines()
        yield "menu cancel" if self.choice == 0 else f"menu {self.choice}"
        yield "snapshot"


@dataclass(frozen=True)
class FontChange:
    def lines(self):
        yield f"post 0x{WM_FONTCHANGE:04X} 0 0"


@dataclass(frozen=True)
class Handle:
    """From now on the engine's hook reports `message` handled with `result`."""
    message: str  # as the script writes it: "0x0111" or "@TaskbarCreated"
    result: int

    def lines(self):
        yield f"handle {self.message} {self.result}"


@dataclass(frozen=True)
class Handoff:
    """A second launch with `link` as its argument. `number` tells the
    runner which launch the marker stands for; the runner fills it in."""
    link: str
    number: int = 0

    def lines(self):
        yield f"send {HANDOFF_MARKER_CHANNEL} {self.number:02x}"
        yield f"wait call {WINDOW_CHANNEL} {BARRIER_WAIT_MS}"
        yield "snapshot"


@dataclass(frozen=True)
class Close:
    """How the session ends: the script's `close`, or WM_CLOSE or SC_CLOSE
    posted."""
    how: str

    def lines(self):
        yield {"close": "close",
               "wm-close": "post 0x0010 0 0",
               "sc-close": f"post 0x{WM_SYSCOMMAND:04X} 0xF060 0"}[self.how]


@dataclass(frozen=True)
class Session:
    steps: Tuple[object, ...]
    close: Close

    def numbered(self) -> "Session":
        """Returns the session with its handoffs numbered in order."""
        number = 0
        steps = []
        for step in self.steps:
            if isinstance(step, Handoff):
                number += 1
                step = Handoff(step.link, number)
            steps.append(step)
        return Session(tuple(steps), self.close)

    def handoffs(self):
        return [step for step in self.steps if isinstance(step, Handoff)]

    def to_json(self) -> dict:
        return {"steps": [_step_to_json(step) for step in self.steps], "close": self.close.how}

    @staticmethod
    def from_json(data: dict) -> "Session":
        return Session(tuple(_step_from_json(step) for step in data["steps"]), Close(data["close"]))

    def script(self):
        """Returns the script: a first snapshot, the steps, a last snapshot,
        the close."""
        lines = ["snapshot"]
        for step in self.steps:
            lines.extend(step.lines())
        lines.append("snapshot")
        lines.extend(self.close.lines())
        return lines


_STEP_TYPES = {cls.__name__: cls for cls in (Invoke, SendRaw, SystemCommand, DpiChange, ShellRestart,
                                             TrayNotification, TrayMenu, FontChange, Handle, Handoff)}


def _step_to_json(step) -> dict:
    data = {"step": type(step).__name__}
    for item in fields(step):
        value = getattr(step, item.name)
        data[item.name] = [_step_to_json(inner) for inner in value] if item.name == "inside" else value
    return data


def _step_from_json(data: dict):
    data = dict(data)
    cls = _STEP_TYPES[data.pop("step")]
    if "inside" in data:
        data["inside"] = tuple(_step_from_json(inner) for inner in data["inside"])
    if "rect" in data:
        data["rect"] = tuple(data["rect"])
    return cls(**data)


def describe(step) -> str:
    """Returns the step as its script lines on one line, for messages."""
    return " / ".join(line for line in step.lines() if line != "snapshot")

