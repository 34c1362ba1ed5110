"""Where the programs a benchmark run starts are, and where it keeps its files."""
import dataclasses
import pathlib
import shutil
from typing import Optional


@dataclasses.dataclass(frozen=True)
class Layout:
    # The build whose floors, baselines, tools and stand-ins run.
    build: pathlib.Path
    # The dist/ folder whose Tavolinix.exe is measured, when not the build's
    # own: another revision's executables beside this build's stand-ins.
    dist: Optional[pathlib.Path] = None
    # The scratch folder's name under the build: two hosts measured in one run
    # keep their transcripts apart.
    scratch_name: str = "bench"

    @property
    def host(self) -> pathlib.Path:
        return (self.dist or self.build / "dist") / "Tavolinix.exe"

    @property
    def baseline_window(self) -> pathlib.Path:
        return self.build / "bin" / "baseline_window.exe"

    @property
    def baseline_findwindow(self) -> pathlib.Path:
        return self.build / "bin" / "baseline_findwindow.exe"

    @property
    def floors(self) -> pathlib.Path:
        """The folder the floor programs run from, beside the libraries the host ships."""
        return self.scratch / "floors"

    @property
    def floor_window(self) -> pathlib.Path:
        return self.floors / "floor_window.exe"

    @property
    def floor_watchdog(self) -> pathlib.Path:
        return self.build / "bin" / "floor_watchdog.exe"

    @property
    def floor_handoff(self) -> pathlib.Path:
        return self.floors / "floor_handoff.exe"

    def copy_floors(self) -> None:
        """Copies the floor programs from bin/ and dist/'s libraries and
        bundle into `floors`: a program finds its imports first in its own
        folder, so the floors load the libraries the host loads, found the
        same way, and the start-up floor's engine finds the bundle beside it."""
        self.floors.mkdir(parents=True, exist_ok=True)
        for library in self.host.parent.glob("*.dll"):
            shutil.copy2(library, self.floors)
        shutil.copytree(self.host.parent / "data", self.floors / "data", dirs_exist_ok=True)
        for program in (self.floor_window, self.floor_handoff):
            shutil.copy2(self.build / "bin" / program.name, program)

    @property
    def library_load_cost(self) -> pathlib.Path:
        return self.build / "bin" / "library_load_cost.exe"

    @property
    def handoff_steps(self) -> pathlib.Path:
        return self.build / "bin" / "handoff_steps.exe"

    @property
    def launch_as_shell(self) -> pathlib.Path:
        return self.build / "bin" / "launch_as_shell.exe"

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
        return self.build / self.scratch_name
