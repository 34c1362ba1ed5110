"""Runs this Python program again with the kernel's address-space
randomization off, as scripts/lib/fixed-address-space.sh does for the bash
scripts: with it on, about one Wine start in 1,500 fails before its
program runs (Wine cannot map the shared user data page at its fixed
address; see that file)."""
import os
import platform
import subprocess
import sys

ADDR_NO_RANDOMIZE = 0x0040000


def rerun_with_fixed_address_space() -> None:
    """Returns when randomization is already off (or cannot be turned off);
    otherwise replaces this process with the same program under setarch -R."""
    try:
        with open("/proc/self/personality") as personality:
            if int(personality.read(), 16) & ADDR_NO_RANDOMIZE:
                return
    except OSError:
        return
    machine = platform.machine()
    if subprocess.run(["setarch", machine, "-R", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("warning: address-space randomization stays on (setarch -R refused)", file=sys.stderr)
        return
    os.execvp("setarch", ["setarch", machine, "-R", sys.executable, *sys.argv])
