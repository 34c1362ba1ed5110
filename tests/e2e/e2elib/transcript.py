"""Reading a stand-in transcript (JSON Lines) while its writer still runs."""
import json
import pathlib


class Transcript:
    """The lines of one transcript file, re-read incrementally on refresh().

    The stand-in appends whole lines and flushes each, but a read can still
    catch a line half written: the unterminated rest waits for the next read.
    """

    def __init__(self, path: pathlib.Path):
        self.path = path
        self.lines = []
        self.unparsable = []
        self._offset = 0
        self._pending = b""

    def refresh(self) -> list:
        try:
            with open(self.path, "rb") as file:
                file.seek(self._offset)
                data = file.read()
        except FileNotFoundError:
            return self.lines
        self._offset += len(data)
        *complete, self._pending = (self._pending + data).split(b"\n")
        for raw in complete:
            self._add(raw)
        return self.lines

    def _add(self, raw: bytes) -> None:
        try:
            line = json.loads(raw)
        except ValueError:
            self.unparsable.append(raw.decode("utf-8", "replace"))
            return
        if isinstance(line, dict):
            self.lines.append(line)
        else:
            self.unparsable.append(raw.decode("utf-8", "replace"))

    def tail(self, count: int) -> list:
        """Returns the last `count` lines as text, an unterminated rest included."""
        try:
            text = self.path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return ["(no transcript written)"]
        return text.splitlines()[-count:]
