"""The end of an installer suite's run, shared by the NSIS and the Windows
Installer suites: the figures, the verdict and the exit code."""
import signal
import sys


def summary(figures: dict, failed: int) -> int:
    """Prints the figures and the verdict line; returns the exit code."""
    for figure, value in figures.items():
        print(f"figure: {figure}: {value}")
    print(f"{'FAILED' if failed else 'passed'}: {failed} failed")
    return 1 if failed else 0


def run_suite(make_suite) -> None:
    """Runs the suite that `make_suite` makes and exits with its code."""
    # CTest's time-out ends the runner with SIGTERM: leave through `finally`,
    # which stops the prefix's wineserver and the Xvfb.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(make_suite().run())
