"""A sampler that looks at the run's processes on a thread of its own while
a block of a harness runs: `with Sampler(...) as sampler:`."""
import threading


class BackgroundSampler:
    """Calls `sample()` every `interval` seconds from the block's start to
    its end; subclasses keep what they saw."""

    def __init__(self, interval: float):
        self.interval = interval
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopped.set()
        self.thread.join()

    def _run(self):
        while not self.stopped.wait(self.interval):
            self.sample()

    def sample(self) -> None:
        raise NotImplementedError
