"""Where the programs a benchmark run starts are, and where it keeps its files."""
import dataclasses
import pathlib


@dataclasses.dataclass(frozen=True)
class Layout:
    build: pathlib.Path

    @property
    def host(self) -> pathlib.Path:
        return self.build / "dist" / "Tavolinix.exe"

    @property
    def baseline_window(self) -> pathlib.Path:
        return self.build / "bin" / "baseline_window.exe"

    @property
    def baseline_findwindow(self) -> pathlib.Path:
        return self.build / "bin" / "baseline_findwindow.exe"

    @property
    def library_load_cost(self) -> pathlib.Path:
        return self.build / "bin" / "library_load_cost.exe"

    @property
    def handoff_steps(self) -> pathlib.Path:
        return self.build / "bin" / "handoff_steps.exe"

    @property
    def close_window(self) -> pathlib.Path:
        return self.build / "bin" / "close_window.exe"

    @property
    def codec_benchmark(self) -> pathlib.Path:
        return self.build / "bench-native" / "codec_benchmark"

    def plain_frame_script(self) -> pathlib.Path:
        """Returns a script without commands. With any script the engine
        stand-in draws a plain frame instead of its demo panel, whose
        buttons, fonts and log would otherwise be counted as the host's
        start-up and idle cost; without commands it runs no timer."""
        path = self.scratch / "plain-frame.script"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("# no commands: the stand-in shows its plain frame\n", encoding="utf-8")
        return path

    @property
    def scratch(self) -> pathlib.Path:
        """Transcripts, scripts and result files of the run, kept for a look afterwards."""
        return self.build / "bench"
