"""Searching for sessions the host fails, and shrinking them, with Hypothesis.

A session is generated whole, run whole and then checked: the stand-in's
script is fixed when the process starts, so the host cannot be stepped rule
by rule as Hypothesis' stateful machines would. A session is therefore one
value drawn by @given from strategies.sessions, and Hypothesis shrinks that
value (fewer steps, simpler steps) by running the candidates. The search goes
in rounds of a few sessions, each round with its own seed (seed, seed+1,
...), so that a long run goes on after a failure and any round can be run
again alone with --seed.
"""
import json
import shutil
import time
from dataclasses import dataclass

from hypothesis import HealthCheck, Phase, Verbosity, assume, given, seed, settings

from . import steps, strategies

ROUND_SIZE = 10


class SessionFailed(Exception):
    def __init__(self, session, reason):
        super().__init__(reason)
        self.session = session
        self.reason = reason


@dataclass
class Finding:
    """A failure, shrunk."""
    round_seed: int
    first: steps.Session  # the session as generated
    shrunk: steps.Session
    reason: str
    runs: int  # sessions run while shrinking
    reproduced: bool  # whether the shrunk session failed again on a fresh run


class Search:
    def __init__(self, runner, work_root, max_steps, shrink_seconds, keep=False):
        self.runner = runner
        self.work_root = work_root
        self.max_steps = max_steps
        self.shrink_seconds = shrink_seconds
        self.keep = keep
        self.generated = 0
        self.generated_steps = 0
        self.findings = []

    def run(self, sessions: int, first_seed: int):
        round_seed = first_seed
        while sessions > 0:
            size = min(ROUND_SIZE, sessions)
            self._round(round_seed, size)
            sessions -= size
            round_seed += 1

    def _round(self, round_seed: int, examples: int):
        failures = {}  # script text -> reason: a candidate seen to fail is not run again
        shrinking = {"since": None, "first": None, "runs": 0}

        @settings(max_examples=examples, database=None, deadline=None,
                  phases=[Phase.generate, Phase.shrink], report_multiple_bugs=False,
                  suppress_health_check=list(HealthCheck), verbosity=Verbosity.quiet)
        @seed(round_seed)
        @given(strategies.sessions(self.max_steps))
        def session_matches_model(session):
            if shrinking["since"] is None:
                # NOTE: Hypothesis spends the first ten or so examples of a
                # run on near-minimal ones (a step or none), which teach a
                # stateful host nothing; generated sessions have at least half
                # the steps. Shrinking may go below that.
                assume(len(session.steps) >= self.max_steps // 2)
            text = "\n".join(session.numbered().script())
            if text not in failures:
                reason = self._run_candidate(session, shrinking, round_seed)
                if reason is None:
                    return
                failures[text] = reason
            # One raise for fresh and known failures alike: Hypothesis tells
            # failures apart by where they were raised.
            raise SessionFailed(session, failures[text])

        try:
            session_matches_model()
        except SessionFailed as failed:
            again = self.runner.run(failed.session, self._folder("failure-"))
            self.findings.append(Finding(round_seed, shrinking["first"], failed.session,
                                         failed.reason, shrinking["runs"], again is not None))

    def _run_candidate(self, session, shrinking, round_seed):
        """Runs a session not seen before; returns why it failed, or None."""
        if shrinking["since"] is not None:
            if time.monotonic() - shrinking["since"] > self.shrink_seconds:
                return None  # out of shrinking time: only known failures still fail
            shrinking["runs"] += 1
        else:
            self.generated += 1
            self.generated_steps += len(session.steps)
        folder = self._folder()
        failure = self.runner.run(session, folder)
        if failure is None:
            self.tidy(folder)
            return None
        if shrinking["since"] is None:
            shrinking["since"] = time.monotonic()
            shrinking["first"] = session
            print(f"      seed {round_seed}: a session of {len(session.steps)} steps "
                  f"failed ({failure}); shrinking", flush=True)
        return failure

    def _folder(self, prefix=""):
        folder = self.work_root / f"{prefix}{self.runner.count + 1:05d}"
        shutil.rmtree(folder, ignore_errors=True)
        return folder

    def tidy(self, folder):
        if not self.keep:
            shutil.rmtree(folder, ignore_errors=True)


def scenario(session: steps.Session, reason: str) -> dict:
    """Returns the session as an end-to-end scenario (tests/e2e/scenarios)
    that replays it; its checks are the e2e runner's own (exit code 0, no
    misuse or script error), the model's expectation goes into the note."""
    session = session.numbered()
    flow = [{"launch": "app", "script": session.script()}]
    for handoff in session.handoffs():
        name = f"second{handoff.number}"
        flow += [{"await": "app", "line": {"t": "reply", "channel": steps.HANDOFF_MARKER_CHANNEL}},
                 {"launch": name, "args": [handoff.link]},
                 {"exit": name, "code": 0},
                 {"driver": ["tray-click"]}]
    flow.append({"exit": "app", "code": 0})
    return {"name": "found by the model tester", "note": reason, "steps": flow}


def print_finding(finding: Finding):
    shrunk = finding.shrunk.numbered()
    print(f"FAIL  seed {finding.round_seed}: {finding.reason}")
    print(f"      shrunk from {len(finding.first.steps)} to {len(shrunk.steps)} steps in "
          f"{finding.runs} runs; fails again on a fresh run: "
          f"{'yes' if finding.reproduced else 'no (flaky)'}")
    print("      script:")
    for line in shrunk.script():
        print(f"        {line}")
    print("      as an end-to-end scenario:")
    for line in json.dumps(scenario(shrunk, finding.reason), indent=2,
                           ensure_ascii=False).splitlines():
        print(f"        {line}")
