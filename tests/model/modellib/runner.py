"""Runs one generated session against the real Tavolinix.exe under Wine.

The session's script goes to the stand-in as it is; a second launch is
started by this runner when the script's marker for it appears in the
transcript, and once that launch has exited, a tray click posted from
outside (demo_driver.exe) lets the script go on. Then the transcript is
replayed against the model (model.check_session).
"""
import json
import pathlib
import subprocess
import time

from robustlib.session import Context, Deadline, HarnessFailed, HostProcess, end_leftovers

from . import model, steps

FIRST = "app"
SESSION_FILE = "session.json"
# Hang guards only: a session that outlives them has hung.
SESSION_SECONDS = 120
SECONDS_PER_HANDOFF = 60
TOOL_SECONDS = 60
POLL_SECONDS = 0.05


class SessionRunner:
    """Runs sessions one after another in folders under `work_dir`."""

    def __init__(self, context: Context, demo_driver: pathlib.Path, playing_asset_ms: float):
        self.context = context
        self.demo_driver = demo_driver
        self.playing_asset_ms = playing_asset_ms
        self.count = 0

    def run(self, session: steps.Session, folder: pathlib.Path):
        """Runs `session` in `folder`; returns why the host failed it, or
        None when it did what the model says."""
        self.count += 1
        session = session.numbered()
        folder.mkdir(parents=True, exist_ok=True)
        # The session as the model reads it: replay_model.py checks the
        # transcript against the model again, after a change to the model.
        (folder / SESSION_FILE).write_text(json.dumps(session.to_json(), indent=1, ensure_ascii=False),
                                           encoding="utf-8")
        hosts = []
        try:
            failure = self._run(session, folder, hosts)
        except HarnessFailed as problem:
            failure = str(problem)
        finally:
            for host in hosts:
                host.stop()
            leftovers = end_leftovers(self.context)
        if failure is None and leftovers:
            failure = "; ".join(leftovers)
        return failure

    def _run(self, session, folder, hosts):
        handoffs = session.handoffs()
        deadline = Deadline(SESSION_SECONDS + SECONDS_PER_HANDOFF * len(handoffs))
        app = HostProcess.start(self.context, FIRST, folder, session.script())
        hosts.append(app)
        done = 0
        while app.running() and not deadline.passed():
            markers = [line for line in app.lines() if line.get("t") == "reply"
                       and line.get("channel") == steps.HANDOFF_MARKER_CHANNEL]
            if len(markers) > done:
                failure = self._hand_off(handoffs[done], folder, hosts, deadline)
                if failure:
                    return failure
                done += 1
                continue
            time.sleep(POLL_SECONDS)
        if app.running():
            return "the session did not end in time (hang)"
        code = app.process.returncode
        problems = app.faults()
        if problems:
            return "; ".join(problems)
        try:
            model.check_session(session, app.lines(), self.playing_asset_ms)
        except model.Mismatch as mismatch:
            return str(mismatch)
        if code != 0:
            return f"exit code {code} after the close, expected 0"
        return None

    def _hand_off(self, handoff: steps.Handoff, folder, hosts, deadline):
        name = f"second{handoff.number}"
        second = HostProcess.start(self.context, name, folder, arguments=[handoff.link])
        hosts.append(second)
        code = second.wait_exit(deadline)
        if code != 0:
            return f"{name} (link {handoff.link!r}) exited with {code}, expected 0"
        started = [line for line in second.lines() if line.get("t") in ("engine", "view")]
        if started:
            return f"{name} started an engine of its own: {started[0]}"
        return self._driver(["tray-click"], deadline)

    def _driver(self, arguments, deadline):
        environment = self.context.process_environment()
        try:
            result = subprocess.run(["wine", str(self.demo_driver), *arguments],
                                    env=environment, cwd=self.context.work_dir,
                                    stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=min(TOOL_SECONDS, deadline.left()))
        except subprocess.TimeoutExpired:
            return f"demo_driver {' '.join(arguments)} did not exit in time"
        if result.returncode != 0:
            said = result.stderr.decode(errors="replace").strip()
            return (f"demo_driver {' '.join(arguments)} exited with {result.returncode}"
                    + (f" ({said})" if said else ""))
        return None
