"""Starting Windows programs under the project's Wine prefix, and finding the
processes a run started by a token in their environment.

The environment follows scripts/lib/wine-env.sh: what the caller exported wins
(scripts/test exports DISPLAY and WINEPREFIX and keeps a wineserver running).
"""
import os
import pathlib
import signal
import subprocess

# Every process a run starts carries this variable with the run's own value, so
# that its leftovers can be told apart from every other Wine process.
RUN_TOKEN_VARIABLE = "TAVOLINIX_E2E_RUN"


def wine_environment(build_dir: pathlib.Path) -> dict:
    """Returns the environment for Wine processes of the build in `build_dir`."""
    environment = dict(os.environ)
    environment.setdefault("WINEPREFIX", str(build_dir / "wineprefix"))
    environment["WINEPREFIX"] = os.path.realpath(environment["WINEPREFIX"])
    environment.setdefault("WINEARCH", "win64")
    environment.setdefault("WINEDEBUG", "-all")
    environment.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    # NOTE: Wine converts the command line from the Unix locale's charset;
    # under the C locale non-ASCII arguments would not reach the program.
    environment["LC_ALL"] = "C.UTF-8"
    return environment


def windows_path(path: pathlib.Path, environment: dict) -> str:
    """Returns `path` as a Windows program sees it.

    A new prefix maps drive Z: to the Unix root; only if this one does not is
    winepath asked (it starts a Wine process, which costs time).
    """
    absolute = pathlib.Path(path).resolve()
    drive_z = pathlib.Path(environment["WINEPREFIX"]) / "dosdevices" / "z:"
    try:
        if os.readlink(drive_z) == "/":
            return "Z:" + str(absolute).replace("/", "\\")
    except OSError:
        pass
    return subprocess.run(["winepath", "-w", str(absolute)], env=environment,
                          capture_output=True, text=True, check=True).stdout.strip()


def start(program: pathlib.Path, arguments: list, environment: dict,
          cwd: pathlib.Path, log_path: pathlib.Path) -> subprocess.Popen:
    """Starts `wine program arguments...`; its output goes to `log_path`.

    The process gets a session of its own, so that a Ctrl-C meant for the
    runner does not reach it; the runner ends it by pid when it must.
    """
    with open(log_path, "wb") as log:
        return subprocess.Popen(["wine", str(program), *arguments], env=environment,
                                cwd=cwd, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)


def _environment_of(pid: str) -> dict:
    raw = pathlib.Path(f"/proc/{pid}/environ").read_bytes()
    pairs = (entry.split(b"=", 1) for entry in raw.split(b"\0") if b"=" in entry)
    return {key.decode("utf-8", "replace"): value.decode("utf-8", "replace")
            for key, value in pairs}


# What a process that starts a Windows program shows before the program,
# until it becomes it: Debian's wine script (run by sh) and Wine's loaders.
LAUNCHERS = {"sh", "wine", "wine-stable", "wine64", "wine-preloader", "wine64-preloader"}


def _program_of(arguments: list) -> str:
    """Returns the lower-case file name of the program a process runs, from
    its arguments: the first that is neither a launcher nor an option (under
    Wine, a Windows program's first argument is its own path). Never a later
    argument: a check run with Tavolinix.exe's path as an argument runs no
    Tavolinix."""
    for argument in arguments:
        name = argument.lower().replace("\\", "/").rsplit("/", 1)[-1]
        if name not in LAUNCHERS and not argument.startswith("-"):
            return name
    return ""


def _running(program_names: set):
    """Yields (pid, command line, environment) of live processes that run one
    of `program_names` (lower-case file names)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            cmdline = pathlib.Path(f"/proc/{entry}/cmdline").read_bytes()
            environment = _environment_of(entry)
        except OSError:
            continue  # gone, or not ours to read
        arguments = [part.decode("utf-8", "replace") for part in cmdline.split(b"\0") if part]
        if _program_of(arguments) in program_names:
            yield int(entry), " ".join(arguments), environment


def processes_of_run(token: str, program_names: set) -> list:
    """Returns (pid, command line) of live processes that carry the run's token
    and run one of `program_names`.

    Wine's own helpers (services, the desktop process) may inherit the token
    from the first process of a prefix; they run other programs and are left
    alone.
    """
    return [(pid, command) for pid, command, environment in _running(program_names)
            if environment.get(RUN_TOKEN_VARIABLE) == token]


def foreign_processes(prefix: str, token: str, program_names: set) -> list:
    """Returns (pid, command line) of processes of `program_names` in the Wine
    prefix `prefix` that this run did not start."""
    return [(pid, command) for pid, command, environment in _running(program_names)
            if os.path.realpath(environment.get("WINEPREFIX", "")) == prefix
            and environment.get(RUN_TOKEN_VARIABLE) != token]


def kill(pid: int) -> None:
    """Ends one process the run started; it may have ended by itself already."""
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
