#!/usr/bin/env python3
"""Checks the transcripts of sessions already run against the model again,
without Wine: after a change to the model, a kept failure (run_model.py
keeps the files of each) shows whether the model or the host was wrong, and
the recorded sessions in replays/ keep the model from rejecting again what
the real host was seen to do.

Each folder holds what the model runner wrote: session.json (the session's
steps) and app.transcript.jsonl (the first instance's transcript).

Usage: replay_model.py --dist DIR FOLDER...
Exits 0 when every transcript matches the model, 1 when one does not.
"""
import argparse
import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "robustness"))

from e2elib.matching import MatchContext  # noqa: E402
from modellib import model, steps  # noqa: E402
from modellib.runner import FIRST, SESSION_FILE  # noqa: E402


def replay(folder: pathlib.Path, playing_asset_ms: float):
    """Returns why `folder`'s transcript does not match the model, or None."""
    session = steps.Session.from_json(json.loads((folder / SESSION_FILE).read_text(encoding="utf-8")))
    text = (folder / f"{FIRST}.transcript.jsonl").read_text(encoding="utf-8")
    lines = [json.loads(line) for line in text.splitlines() if line.strip()]
    try:
        model.check_session(session, lines, playing_asset_ms)
    except model.Mismatch as mismatch:
        return str(mismatch)
    return None


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist", type=pathlib.Path, required=True,
                        help="the dist/ folder whose assets the sessions played")
    parser.add_argument("folders", type=pathlib.Path, nargs="+")
    arguments = parser.parse_args()
    assets = MatchContext(arguments.dist.resolve() / "data" / "flutter_assets" / "assets")
    playing_asset_ms = assets.wav_milliseconds(model.PLAYING_ASSET)
    failed = 0
    for folder in arguments.folders:
        reason = replay(folder, playing_asset_ms)
        print(f"{'FAIL' if reason else 'PASS'}  {folder.name}" + (f": {reason}" if reason else ""))
        failed += reason is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
