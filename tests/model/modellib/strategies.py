"""Hypothesis strategies for generated sessions.

Each choice lists its simplest value first: Hypothesis shrinks towards the
first element of a sampled list and towards shorter lists, so a shrunk
session is short and made of plain steps.
"""
from hypothesis import strategies as st

from . import steps

# Arguments the first four methods must ignore, whatever their type.
IGNORED_ARGUMENTS = ["", "null", "true", "42", "4294967296", "2.5", '"text"',
                     '[1, "a", null]', '{"k": [null]}']
# playSound arguments, by what the host must answer.
PLAYABLE_ASSETS = ['"sounds/new_order.wav"']
MISSING_ASSETS = ['"sounds/missing.wav"', '""', '"sounds/new order.wav"', '"sounds"']
REFUSED_ASSETS = ['"../x.wav"', '"sounds/../../x.wav"', '"/x.wav"', '"C:x.wav"',
                  '"sounds\\\\..\\\\..\\\\x.wav"', '"COM1.wav"', '"sounds/nul.mp3"',
                  '"sounds/new_order.wav\\" type waveaudio"']
NOT_STRING_ARGUMENTS = ["", "null", "42", "true", '["sounds/new_order.wav"]',
                        '{"path": "sounds/new_order.wav"}']
# Names the host must not take for one of its methods.
UNKNOWN_METHODS = ["ToggleFullscreen", "isfullscreen", "initTray2", "destroytray",
                   "playSound_", "setTitle"]
# Raw messages: undecodable ones (the last with a stray byte after a
# well-formed call), and a well-formed isFullscreen call.
RAW_MESSAGES = ["", "0102", "07", steps.IS_FULLSCREEN_CALL_HEX + "00",
                steps.IS_FULLSCREEN_CALL_HEX]
# Suggested rectangles of a DPI change, inside the 3840x2160 desktop.
DPI_RECTS = [(100, 100, 1700, 1000), (200, 150, 2200, 1275), (0, 0, 1280, 720),
             (1000, 500, 3400, 1850)]
DPIS = [120, 96, 144, 192]
# Mouse messages of the tray callback other than the right click.
TRAY_MOUSE_MESSAGES = [0x0202, 0x0203, 0x0200, 0x0201, 0x0204, 0x0206]
# What the engine's hook may claim to handle in a session. Not the tray
# callback: the runner's barrier after a second launch is a tray click. Not
# WM_SYSCOMMAND or WM_CLOSE: the session could not be closed.
HANDLED_MESSAGES = ["0x0111", "@TaskbarCreated", "0x001D", "0x02E0"]
LINKS = ["tavolinix://order/42", "tavolinix://order/17?table=5&seat=2",
         "tavolinix://kassé/ä ü", "tavolinix://" + "x" * 300]


def _invoke(methods, arguments):
    return st.builds(steps.Invoke, st.sampled_from(methods), st.sampled_from(arguments))


def _simple_steps():
    """Steps that may also run while the tray menu is open, each kind about
    as likely as the others."""
    return st.one_of(
        _invoke(["isFullscreen"], IGNORED_ARGUMENTS),
        _invoke(["toggleFullscreen"], IGNORED_ARGUMENTS),
        _invoke(["initTray"], IGNORED_ARGUMENTS),
        _invoke(["destroyTray"], IGNORED_ARGUMENTS),
        _invoke(["playSound"], PLAYABLE_ASSETS + MISSING_ASSETS + REFUSED_ASSETS
                + NOT_STRING_ARGUMENTS),
        _invoke(UNKNOWN_METHODS, IGNORED_ARGUMENTS),
        st.builds(steps.SendRaw, st.sampled_from(RAW_MESSAGES)),
        st.builds(steps.ShellRestart),
        st.builds(steps.TrayNotification, st.sampled_from(TRAY_MOUSE_MESSAGES)),
        st.builds(steps.FontChange),
    )


def session_steps():
    """One step of a session. Fullscreen and the window's show state, where
    the state faults live, come up more often than the rest."""
    system_command = st.builds(steps.SystemCommand,
                               st.sampled_from(sorted(steps.SYSTEM_COMMANDS)),
                               st.sampled_from(["post", "sendmsg"]))
    return st.one_of(
        _simple_steps(),
        _invoke(["toggleFullscreen"], IGNORED_ARGUMENTS),
        system_command,
        system_command,
        system_command,
        st.builds(steps.DpiChange, st.sampled_from(DPIS), st.sampled_from(DPI_RECTS)),
        st.builds(steps.Handle, st.sampled_from(HANDLED_MESSAGES), st.sampled_from([0, 1])),
        st.builds(steps.TrayMenu, st.lists(_simple_steps(), max_size=3).map(tuple),
                  st.sampled_from([0, 1, 3])),
        st.builds(steps.Handoff, st.sampled_from(LINKS)),
    )


def sessions(max_steps: int):
    """A session of at most `max_steps` steps and its close.

    The steps are drawn as a list of runs of steps: a plain list would
    average five steps whatever its bound, too few for faults that need a
    history. Shrinking removes whole runs as well as single steps."""
    runs = st.lists(st.lists(session_steps(), min_size=1, max_size=8), max_size=max_steps)
    return st.builds(steps.Session,
                     runs.map(lambda drawn: tuple(step for run in drawn for step in run)[:max_steps]),
                     st.builds(steps.Close, st.sampled_from(["close", "wm-close", "sc-close"])))
