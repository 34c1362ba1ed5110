"""What an endurance run does when: the events of every soak minute, placed
from a seed, so that a run can be repeated exactly."""
import random

WINDOW_CHANNEL = "app.tavolinix/window"
# The five methods and their arguments; every one of them succeeds.
CALLS = [("isFullscreen", ""), ("toggleFullscreen", ""), ("initTray", ""), ("destroyTray", ""),
         ("playSound", '"sounds/new_order.wav"')]
# Wine's notification area slows down with every icon added and deleted, by
# any program, and with it Wine's desktop process, which a full-screen
# switch makes redraw the screen: toggleFullscreen's latency grew by a third
# within one soak minute with the tray methods in the mix, and stayed flat
# over two without them. These methods' latency is Wine's, shown apart.
WINE_DESKTOP_METHODS = {"initTray", "destroyTray", "toggleFullscreen"}
# Calls the host must refuse: (method, JSON argument, the reply's kind).
ODD_CALLS = [("openTheDrawer", "", "notimplemented"), ("isfullscreen", "", "notimplemented"),
             ("playSound", "", "error"), ("playSound", "42", "error"),
             ("playSound", '"../../Windows/win.ini"', "error"), ("playSound", '"C:\\\\x.wav"', "error")]


def link_text(number: int) -> str:
    """The link a launch hands over: numbered, with order data in it."""
    return f"tavolinix://order/{number}?table={number % 40 + 1}"


class Schedule:
    """The run's events, in order: (second, kind, detail). Kinds: call, odd,
    chatter, tray-click, tray-menu, launch, snapshot, shell-restart, dpi,
    fault."""

    def __init__(self, minutes: int, data: dict, seed: int):
        generator = random.Random(seed)
        minute_seconds = data["seconds_per_soak_minute"]
        per_minute = data["per_soak_minute"]
        events = []
        link = 0

        def at_random(start: float, kind: str, detail) -> None:
            events.append((start + generator.uniform(0, minute_seconds), kind, detail))

        for minute in range(minutes):
            start = minute * minute_seconds
            calls = per_minute["calls"]
            for index in range(calls):
                events.append((start + index * minute_seconds / calls, "call", generator.choice(CALLS)))
            for _ in range(per_minute["odd_calls"]):
                at_random(start, "odd", generator.choice(ODD_CALLS))
            chunk = per_minute["chatter_bytes"] // per_minute["chatter_chunks"]
            for _ in range(per_minute["chatter_chunks"]):
                at_random(start, "chatter", chunk)
            for _ in range(per_minute["tray_clicks"]):
                at_random(start, "tray-click", None)
            for _ in range(per_minute["menu_choices"]):
                at_random(start, "tray-menu", None)
            for _ in range(per_minute["launches"]):
                link += 1
                at_random(start, "launch", link)
            # A snapshot early in each minute: the instance's memory over time.
            events.append((start + minute_seconds * 0.05, "snapshot", minute))
            if minute % data["shell_restart_every"] == data["shell_restart_every"] - 1:
                events.append((start + minute_seconds * 0.4, "shell-restart", None))
            if minute % data["dpi_change_every"] == data["dpi_change_every"] - 1:
                changes = data["dpi_changes"]
                events.append((start + minute_seconds * 0.6, "dpi",
                               changes[(minute // data["dpi_change_every"]) % len(changes)]))
            if minute % data["fault_every"] == data["fault_every"] - 1:
                faults = data["faults"]
                events.append((start + minute_seconds * 0.5, "fault",
                               faults[(minute // data["fault_every"]) % len(faults)]))
        self.events = sorted(events, key=lambda event: event[0])
        self.links = link
