"""The model: what the host promises for each step, as an outside observer
sees it through the stand-in's transcript, and the replay that checks a
session's transcript against it step by step.

The model keeps the state the application and the user can observe: whether
fullscreen is on and the window's show state (normal, maximized, minimized),
the rectangles that go with it, the tray flag and whether the notification
area holds the icon, the newest sound alias, and which messages the engine's
hook claims. Where Windows' own arithmetic decides a rectangle, the model
keeps a relation instead of a number: back to the rectangle before
fullscreen, covering the monitor, the normal placement kept, the maximized
rectangle the same each time. A rectangle it cannot know (after a DPI change
moved a minimized or maximized window) it learns from the next snapshot and
holds the host to from then on.
"""
import copy
import json
from dataclasses import dataclass, field
from typing import Optional

from e2elib.matching import std_string_hex

from . import steps

WS_MAXIMIZE = 0x01000000
WS_MINIMIZE = 0x20000000
WS_VISIBLE = 0x10000000
WS_POPUP = 0x80000000
SHOW_STATE_BITS = WS_MAXIMIZE | WS_MINIMIZE | WS_VISIBLE
WINDOWED_STYLE_BITS = 0x00CF0000  # WS_OVERLAPPEDWINDOW
WINDOWED_EXSTYLE_BITS = 0x00020301  # dialog frame, window, client and static edges
SHOW_COMMANDS = {"normal": 1, "minimized": 2, "maximized": 3}
# Where the shell puts a minimized window it hides (ARW_HIDE).
MINIMIZED_OFF_SCREEN = [-32000, -32000]
# How much higher or lower than first seen the bottom of a maximized or
# minimized window may be: a taskbar's height.
WORK_AREA_BOTTOM_SLACK = 100

INVALID_TYPE = "playSound requires a string asset path"
REFUSED_PATH = "playSound asset path must be a relative path inside the assets folder"
PLAYING_ASSET = "sounds/new_order.wav"

# Events the replay reads from the transcript, in the order they were written.
EVENT_TYPES = ("reply", "snapshot", "call", "sendmsg", "fonts")


class Mismatch(Exception):
    """The host did otherwise than the model; the text says where and how."""


@dataclass
class Placement:
    """The part of the window's state that leaving fullscreen restores."""
    show: str
    # Where a minimized window goes on restore: "normal" or "maximized".
    restore_to: str
    normal_rect: Optional[list]


@dataclass
class ModelState:
    fullscreen: bool = False
    # "normal", "maximized" or "minimized".
    show: str = "normal"
    # Where a minimized window goes on restore: "normal" or "maximized".
    restore_to: str = "normal"
    # The normal-position rectangle of the placement; None until learned.
    normal_rect: Optional[list] = None
    # False while a maximized or minimized window's rectangle is not the
    # maximized or minimized one (a DPI change moved it).
    rect_settled: bool = True
    # In fullscreen: True while the window must cover its monitor whenever
    # it is not minimized; None where the host promises no rectangle.
    covers_monitor: Optional[bool] = None
    saved: Optional[Placement] = None
    # True once the window was moved while minimized (entering fullscreen
    # moves it to the monitor's corner, a DPI change to the suggested
    # rectangle): Windows keeps the moved icon's place and may park it there
    # from then on.
    icon_moved: bool = False
    tray_flag: bool = False
    tray_present: bool = False
    sound_alias: int = 0
    sound_open: bool = False
    handled: set = field(default_factory=set)
    # True right after a second launch: the window must be the foreground one.
    brought_forward: bool = False


class Expectation:
    """One transcript event a step must produce, and how to check it."""

    def __init__(self, line_type: str, what: str, check):
        self.line_type = line_type
        self.what = what
        self.check = check  # (line) -> None, raises Mismatch


def _reply(what: str, expected: dict) -> Expectation:
    def check(line):
        for key, value in expected.items():
            if line.get(key) != value:
                raise Mismatch(f"{what}: {key} is {line.get(key)!r}, expected {value!r}")
    return Expectation("reply", what, check)


def _call(what: str, channel: str, hex_value: str) -> Expectation:
    def check(line):
        if line.get("channel") != channel or line.get("hex") != hex_value:
            raise Mismatch(f"{what}: got a call on {line.get('channel')!r} with "
                           f"{line.get('hex')!r}")
    return Expectation("call", what, check)


def _tray_event(name: str) -> Expectation:
    # A method call: the method name, then the argument, both string values.
    encoded = std_string_hex("onTrayEvent") + std_string_hex(name)
    return _call(f"onTrayEvent {name!r}", steps.WINDOW_CHANNEL, encoded)


def _method_argument(argument: str):
    """Returns the argument of an Invoke, None for none."""
    return None if argument == "" else json.loads(argument)


class Model:
    """Replays a session's steps over its transcript (see check_session)."""

    def __init__(self, playing_asset_ms: float):
        self.state = ModelState()
        self.playing_asset_ms = playing_asset_ms
        # Learned from the first snapshot: the windowed style without show
        # bits, the extended style, the monitor.
        self.base_style = None
        self.base_exstyle = None
        self.monitor = None
        # The rectangles of a maximized and of a minimized framed window on
        # the work area, and a minimized window's size, learned when first seen.
        self.maximized_rect = None
        self.minimized_rect = None
        self.minimized_size = None
        # The client size that goes with a window rectangle, by fullscreen,
        # zoomed and rectangle, learned when first seen: the frame must be
        # the same each time the window is in the same shape.
        self.client_sizes = {}

    # Steps -----------------------------------------------------------------

    def expectations(self, step) -> list:
        """Applies `step` to the state; returns the events it must produce."""
        handler = getattr(self, "_" + type(step).__name__)
        return handler(step)

    def _Invoke(self, step):
        s = self.state
        name = steps.describe(step)
        argument = _method_argument(step.argument)
        success_null = {"channel": steps.WINDOW_CHANNEL, "method": step.method,
                        "kind": "success", "value": None, "hex": "0000"}
        if step.method == "toggleFullscreen":
            self._toggle_fullscreen()
            return [_reply(name, success_null), self._snapshot(name)]
        if step.method == "isFullscreen":
            return [_reply(name, {"kind": "success", "value": s.fullscreen,
                                  "hex": "0001" if s.fullscreen else "0002"})]
        if step.method == "initTray":
            if not s.tray_flag:
                s.tray_flag = s.tray_present = True
            return [_reply(name, success_null), self._snapshot(name)]
        if step.method == "destroyTray":
            if s.tray_flag:
                s.tray_flag = s.tray_present = False
            return [_reply(name, success_null), self._snapshot(name)]
        if step.method == "playSound":
            return [self._play_sound(name, argument, success_null), self._snapshot(name)]
        return [_reply(name, {"method": step.method, "kind": "notimplemented", "hex": ""})]

    def _play_sound(self, name, argument, success_null):
        s = self.state
        if not isinstance(argument, str):
            return _reply(name, {"kind": "error", "code": "INVALID_ARG",
                                 "message": INVALID_TYPE, "details": None})
        if not _inside_assets(argument):
            return _reply(name, {"kind": "error", "code": "INVALID_ARG",
                                 "message": REFUSED_PATH, "details": None})
        # The previous alias is closed, a new number is used up, whatever the open does.
        s.sound_alias += 1
        s.sound_open = argument == PLAYING_ASSET
        return _reply(name, success_null)

    def _SendRaw(self, step):
        name = steps.describe(step)
        if step.hex == steps.IS_FULLSCREEN_CALL_HEX:
            fullscreen = self.state.fullscreen
            return [_reply(name, {"kind": "success", "value": fullscreen,
                                  "hex": "0001" if fullscreen else "0002"})]
        return [_reply(name, {"channel": steps.WINDOW_CHANNEL, "kind": "notimplemented",
                              "hex": ""})]

    def _SystemCommand(self, step):
        s = self.state
        name = steps.describe(step)
        was = s.show
        if step.command == "minimize":
            if was != "minimized":
                s.restore_to = was
            s.show = "minimized"
        elif step.command == "maximize":
            s.show = "maximized"
            if s.fullscreen:
                # A borderless window maximized: where Windows puts it is its own business.
                s.covers_monitor = None
        else:
            if was == "minimized":
                s.show = s.restore_to
            elif was == "maximized":
                s.show = "normal"
                if s.fullscreen:
                    # Back to its normal placement, which fullscreen entered
                    # from maximized never moved over the monitor.
                    s.covers_monitor = None
        if s.show != was:
            # Windows places a window anew only when its show state changes:
            # maximizing a maximized window leaves it where it is.
            s.rect_settled = True
        expected = [self._snapshot(name)]
        if step.how == "sendmsg":
            expected.insert(0, Expectation("sendmsg", name, lambda line: None))
        return expected

    def _DpiChange(self, step):
        s = self.state
        name = steps.describe(step)
        if "0x02E0" in s.handled:
            return [self._snapshot(name)]
        s.icon_moved = s.icon_moved or s.show == "minimized"
        if s.fullscreen:
            if s.show in ("normal", "maximized"):
                s.covers_monitor = True
            else:
                # Moved while minimized: where it comes back is Windows' business.
                s.covers_monitor = None
        elif s.show == "normal":
            s.normal_rect = list(step.rect)
        else:
            s.normal_rect = None
            s.rect_settled = False
        return [self._snapshot(name)]

    def _ShellRestart(self, step):
        s = self.state
        # The shell forgets the icon; the host puts it back while its flag is set.
        s.tray_present = s.tray_flag and "@TaskbarCreated" not in s.handled
        return [self._snapshot(steps.describe(step))]

    def _TrayNotification(self, step):
        if step.mouse_message in (0x0202, 0x0203):
            return [_tray_event("trayIconClicked")]
        return []

    def _TrayMenu(self, step):
        expected = []
        for inner in step.inside:
            expected += self.expectations(inner)
        if step.choice != 0 and "0x0111" not in self.state.handled:
            expected.append(_tray_event("openApp" if step.choice == 1 else "exitApp"))
        expected.append(self._snapshot(steps.describe(step)))
        return expected

    def _FontChange(self, step):
        if "0x001D" in self.state.handled:
            return []
        return [Expectation("fonts", steps.describe(step), lambda line: None)]

    def _Handle(self, step):
        self.state.handled.add(step.message)
        return []

    def _Handoff(self, step):
        s = self.state
        name = steps.describe(step)
        if s.show == "minimized":
            # SW_RESTORE: back to normal or maximized, where Windows puts it anew.
            s.show = s.restore_to
            s.rect_settled = True
        s.brought_forward = True
        return [_reply(name, {"channel": steps.HANDOFF_MARKER_CHANNEL}),
                _call(f"{name}: the link", steps.LINK_CHANNEL, std_string_hex(step.link)),
                _tray_event("trayIconClicked"),
                self._snapshot(name)]

    # Fullscreen ------------------------------------------------------------

    def _toggle_fullscreen(self):
        s = self.state
        if not s.fullscreen:
            s.saved = Placement(s.show, s.restore_to, copy.copy(s.normal_rect))
            s.fullscreen = True
            # A minimized window is moved as a minimized one (to the
            # monitor's corner), and restored to its normal placement, not
            # over the monitor: the toggle's own arithmetic, nothing promised.
            s.covers_monitor = True if s.show in ("normal", "maximized") else None
            s.icon_moved = s.icon_moved or s.show == "minimized"
        else:
            s.fullscreen = False
            s.show = s.saved.show
            s.restore_to = s.saved.restore_to
            s.normal_rect = s.saved.normal_rect
            s.rect_settled = True
            s.covers_monitor = None

    # Snapshots -------------------------------------------------------------

    def first_snapshot(self) -> Expectation:
        def check(line):
            self.base_style = _word(line["style"]) & ~SHOW_STATE_BITS
            self.base_exstyle = _word(line["exstyle"])
            self.monitor = line["monitor"]
            if self.base_style & WINDOWED_STYLE_BITS != WINDOWED_STYLE_BITS:
                raise Mismatch(f"first snapshot: style {line['style']} is not a framed window")
            self._check_snapshot(line, "first snapshot", self.state)
        return Expectation("snapshot", "first snapshot", check)

    def _snapshot(self, what: str) -> Expectation:
        expected = copy.deepcopy(self.state)
        self.state.brought_forward = False

        def check(line):
            self._check_snapshot(line, f"snapshot after {what}", expected)
        return Expectation("snapshot", what, check)

    def last_snapshot(self) -> Expectation:
        return self._snapshot("the last step")

    def _check_snapshot(self, line: dict, what: str, s: ModelState):
        problems = []

        def expect(key, value):
            if line.get(key) != value:
                problems.append(f"{key} is {line.get(key)!r}, expected {value!r}")

        expect("visible", True)
        if s.brought_forward:
            expect("foreground", True)
        expect("trayIcon", s.tray_present)
        if s.sound_open:
            mci = line.get("mci") or [{}]
            if (len(line.get("mci", [])) != 1
                    or str(mci[0].get("alias", "")).lower() != f"snd{s.sound_alias}"
                    or abs(float(mci[0].get("length", -10)) - self.playing_asset_ms) > 1):
                problems.append(f"mci is {line.get('mci')!r}, expected only alias "
                                f"Snd{s.sound_alias} of {PLAYING_ASSET}")
        else:
            expect("mci", [])
        style = _word(line["style"])
        exstyle = _word(line["exstyle"])
        if s.fullscreen:
            wanted_style = (self.base_style & ~WINDOWED_STYLE_BITS) | WS_POPUP
            wanted_exstyle = self.base_exstyle & ~WINDOWED_EXSTYLE_BITS
        else:
            wanted_style, wanted_exstyle = self.base_style, self.base_exstyle
        if style & ~SHOW_STATE_BITS != wanted_style:
            problems.append(f"style is {line['style']}, expected 0x{wanted_style:08X} "
                            f"besides the show-state bits")
        if exstyle != wanted_exstyle:
            problems.append(f"exstyle is {line['exstyle']}, expected 0x{wanted_exstyle:08X}")
        if bool(style & WS_MINIMIZE) != bool(line.get("iconic")) or \
                bool(style & WS_MAXIMIZE) != bool(line.get("zoomed")):
            problems.append(f"style {line['style']} disagrees with iconic/zoomed")
        if s.show in SHOW_COMMANDS:
            expect("iconic", s.show == "minimized")
            if s.show != "minimized":
                expect("zoomed", s.show == "maximized")
            expect("showCmd", SHOW_COMMANDS[s.show])
        self._check_rectangles(line, s, problems)
        if problems:
            raise Mismatch(f"{what}: " + "; ".join(problems))

    def _check_rectangles(self, line: dict, s: ModelState, problems: list):
        expect_rect = None
        if s.fullscreen:
            if s.covers_monitor and s.show in ("normal", "maximized"):
                expect_rect = ("the monitor", self.monitor)
        else:
            if s.normal_rect is None:
                # Learned here. The replay checks each snapshot before the
                # next step is applied, so the live state is still this one.
                s.normal_rect = self.state.normal_rect = line["normal"]
            if line["normal"] != s.normal_rect:
                problems.append(f"normal is {line['normal']}, expected the normal placement "
                                f"{s.normal_rect}")
            if s.show == "normal":
                expect_rect = ("the normal placement", s.normal_rect)
            elif s.show == "maximized" and s.rect_settled:
                if self.maximized_rect is None:
                    self.maximized_rect = line["rect"]
                expect_rect = ("the maximized rectangle", self.maximized_rect)
            elif s.show == "minimized":
                # Where Windows parks a minimized window, at the size it
                # gives one: never on screen at its normal size. While a
                # taskbar shows, the shell has minimized windows hidden off
                # screen; without one they are lined up on the work area.
                # Wine's taskbar comes and goes with the tray icons, so a
                # window minimized again may find either, whatever it found
                # the first time.
                off_screen = line["rect"][:2] == MINIMIZED_OFF_SCREEN
                if self.minimized_size is None:
                    self.minimized_size = _size(line["rect"])
                if self.minimized_rect is None and not off_screen:
                    self.minimized_rect = line["rect"]
                if s.rect_settled and not s.icon_moved and not off_screen:
                    expect_rect = ("the minimized rectangle", self.minimized_rect)
                elif _size(line["rect"]) != self.minimized_size:
                    problems.append(f"rect is {line['rect']}, not of a minimized window's "
                                    f"size {self.minimized_size}")
        if expect_rect and not _same_place(line["rect"], expect_rect[1],
                                           s.show != "normal" and not s.fullscreen):
            problems.append(f"rect is {line['rect']}, expected {expect_rect[0]} "
                            f"{expect_rect[1]}")
        if line.get("iconic"):
            return
        if s.fullscreen and expect_rect:
            # Borderless: the client area is the whole monitor.
            monitor = self.monitor
            size = [monitor[2] - monitor[0], monitor[3] - monitor[1]]
            if line["client"] != size:
                problems.append(f"client is {line['client']}, expected the monitor's {size}")
        shape = (s.fullscreen, bool(line.get("zoomed")), tuple(line["rect"]))
        known = self.client_sizes.setdefault(shape, line["client"])
        if line["client"] != known:
            problems.append(f"client is {line['client']}, but was {known} before in the same "
                            f"window rectangle and state")


def _same_place(rect, expected, on_work_area: bool) -> bool:
    """Returns whether `rect` is `expected`. A maximized or minimized framed
    window sits on the work area, whose bottom is the shell's business: Wine's
    taskbar appears a moment after the first tray icon and goes a moment
    after the last, so a window placed anew may find it either way, whatever
    it found the first time. There the left and right edges must match, the
    bottom may be up to a taskbar higher or lower, and the top either stays
    or moves with the bottom."""
    if not on_work_area:
        return rect == expected
    raised = expected[3] - rect[3]
    return (rect[0] == expected[0] and rect[2] == expected[2]
            and abs(raised) <= WORK_AREA_BOTTOM_SLACK and rect[1] in (expected[1], expected[1] - raised))


def _size(rect) -> list:
    return [rect[2] - rect[0], rect[3] - rect[1]]


def _word(text) -> int:
    return int(text, 16) if isinstance(text, str) else int(text)


def _inside_assets(path: str) -> bool:
    """The host's rule for asset paths it passes to MCI: relative, inside the
    assets folder, no quote or colon, no DOS device name in any segment."""
    if '"' in path or ":" in path or path[:1] in ("/", "\\"):
        return False
    for segment in path.replace("\\", "/").split("/"):
        if segment == "..":
            return False
        name = segment.rstrip(". ")
        base = name.split(".")[0].rstrip(" ").upper()
        if base in ("CON", "PRN", "AUX", "NUL"):
            return False
        if len(base) == 4 and base[:3] in ("COM", "LPT") and base[3].isdigit():
            return False
    return True


def check_session(session: steps.Session, lines: list, playing_asset_ms: float):
    """Replays `session` over its transcript `lines`; raises Mismatch at the
    first event the model does not expect, naming the step."""
    model = Model(playing_asset_ms)
    events = [line for line in lines if line.get("t") in EVENT_TYPES]
    position = 0

    def consume(expectation: Expectation, step_number: int):
        nonlocal position
        where = f"step {step_number}" if step_number else "start"
        if position >= len(events):
            raise Mismatch(f"{where} ({expectation.what}): no {expectation.line_type} line; "
                           "the transcript ended")
        line = events[position]
        position += 1
        if line.get("t") != expectation.line_type:
            raise Mismatch(f"{where} ({expectation.what}): expected a {expectation.line_type} "
                           f"line, got {line}")
        try:
            expectation.check(line)
        except Mismatch as mismatch:
            raise Mismatch(f"{where}: {mismatch}") from None

    consume(model.first_snapshot(), 0)
    for number, step in enumerate(session.steps, 1):
        for expectation in model.expectations(step):
            consume(expectation, number)
    consume(model.last_snapshot(), len(session.steps) + 1)
    if position < len(events):
        raise Mismatch(f"after the last step: unexpected {events[position]}")
    if not any(line.get("t") == "destroy" for line in lines):
        raise Mismatch("the view controller was never destroyed")
