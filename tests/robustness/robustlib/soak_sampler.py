"""What an endurance run samples beside its events: how many instances and
settled watchdogs run, and each instance's thread count."""
import os

from e2elib import wine

from .sampling import BackgroundSampler
from .watchdog import HOST, SETTLED_SECONDS, WATCHDOG, process_ages

SAMPLE_SECONDS = 0.5


class Sampler(BackgroundSampler):
    """Samples every SAMPLE_SECONDS on a thread of its own while the block
    runs. `launching` returns the Unix pids of the run's second launches,
    which are Tavolinix processes too but no instance."""

    def __init__(self, context, launching):
        super().__init__(SAMPLE_SECONDS)
        self.context = context
        self.launching = launching
        self.most_instances = 0
        self.most_watchdogs = 0
        self.threads = {}  # Unix pid of an instance -> most threads seen
        self.samples = 0

    def sample(self):
        launching = self.launching()
        instances = [pid for pid, _ in wine.processes_of_run(self.context.token, {HOST}) if pid not in launching]
        self.most_instances = max(self.most_instances, len(instances))
        for pid in instances:
            try:
                count = len(os.listdir(f"/proc/{pid}/task"))
            except OSError:
                continue  # ended meanwhile
            self.threads[pid] = max(self.threads.get(pid, 0), count)
        # A second watchdog, started by a restarted instance, exits at once:
        # only those that stay count.
        settled = [pid for pid, age in process_ages(self.context, WATCHDOG) if age >= SETTLED_SECONDS]
        self.most_watchdogs = max(self.most_watchdogs, len(settled))
        self.samples += 1
