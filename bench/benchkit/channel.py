"""Figures 3 (channel round trip through Tavolinix.exe) and 5 (committed memory).

The stand-in writes no line when it sends a call, so each call is preceded by
`wait bench-timestamp 0`: no line ever has that type, so the wait runs out at
the next tick and its `script-error` line is written just before the `invoke`
starts, in the same tick. The time from that line to the `reply` line is one
round trip plus the stand-in's own work (argument parsing, encoding, decoding
the reply, writing lines). The baseline is the same pair with a channel that
no handler serves: the stand-in answers it itself, so it measures all of that
except the host.

Memory: the host's `snapshot` lines report its committed memory
(GetProcessMemoryInfo's PagefileUsage) once right after the first frame and
once after the calls; the larger is compared with baseline_window.exe's
PeakPagefileUsage at its first paint (see the start-up figure).
"""
import statistics

from benchkit import transcript
from benchkit.startup import START_TIMEOUT_S
from benchkit.wine import BenchError, Launch, windows_path

HOST_CHANNEL = "app.tavolinix/window"
# Served by nobody: the stand-in answers "not implemented" without the host.
UNSERVED_CHANNEL = "bench/unserved"
METHOD = "isFullscreen"
TIMESTAMP_WAIT = "wait bench-timestamp 0"


def script(calls: int) -> str:
    lines = ["snapshot"]
    for _ in range(calls):
        lines += [TIMESTAMP_WAIT, f"invoke {HOST_CHANNEL} {METHOD}",
                  TIMESTAMP_WAIT, f"invoke {UNSERVED_CHANNEL} {METHOD}"]
    lines += ["snapshot", "close"]
    return "\n".join(lines) + "\n"


def round_trips_ms(lines: list, channel: str) -> list:
    """Returns, for each reply on `channel` that follows a timestamp line, the
    time between the two."""
    trips = []
    for marker, reply in zip(lines, lines[1:]):
        if marker["t"] == "script-error" and reply["t"] == "reply" and reply["channel"] == channel:
            trips.append(reply["ms"] - marker["ms"])
    return trips


def run_once(layout, calls: int) -> dict:
    script_path = layout.scratch / "channel.script"
    script_path.write_text(script(calls), encoding="utf-8")
    path = layout.scratch / "channel-transcript.jsonl"
    path.unlink(missing_ok=True)
    host = Launch(layout.host, [], {"TAVOLINIX_STANDIN_TRANSCRIPT": windows_path(path),
                                    "TAVOLINIX_STANDIN_SCRIPT": windows_path(script_path)})
    host.expect_exit(0, START_TIMEOUT_S + calls)
    lines = transcript.read_lines(path)
    through_host = round_trips_ms(lines, HOST_CHANNEL)
    stand_in_alone = round_trips_ms(lines, UNSERVED_CHANNEL)
    host_replies = [line for line in lines if line["t"] == "reply" and line["channel"] == HOST_CHANNEL]
    if len(through_host) != calls or len(stand_in_alone) != calls:
        raise BenchError(f"{len(through_host)} and {len(stand_in_alone)} timed calls, not {calls} each")
    if any(reply["kind"] != "success" or reply["value"] is not False for reply in host_replies):
        raise BenchError(f"the host did not answer {METHOD} with false every time")
    snapshots = [line["pagefileBytes"] for line in lines if line["t"] == "snapshot"]
    if len(snapshots) != 2:
        raise BenchError(f"{len(snapshots)} snapshots, not 2")
    return {
        "hostRoundTripMs": statistics.median(through_host),
        "standinRoundTripMs": statistics.median(stand_in_alone),
        "pagefileBytesAfterFrame": snapshots[0],
        "pagefileBytesAfterCalls": snapshots[1],
    }


def measure(layout, runs: int, calls: int, log) -> list:
    samples = []
    for round_index in range(runs):
        samples.append(run_once(layout, calls))
        log(f"channel round {round_index + 1}/{runs}: host {samples[-1]['hostRoundTripMs'] * 1e6:.0f} ns, "
            f"stand-in alone {samples[-1]['standinRoundTripMs'] * 1e6:.0f} ns")
    return samples
