"""Judging the memory of a long run from the stand-in's snapshot lines.

Wine reports the process's committed memory (`pagefileBytes`) truthfully but 0
for the handle and GDI/USER object counts (`handles`, `gdi`, `user`); Windows
reports all four. So memory is what shows a leak here, and the counters are
judged too, for the day the harness runs on Windows.

The stand-in keeps only counts of the lines it wrote (for `wait`), so its
own memory stays flat however long a run is: growth between the compared
snapshots is the host's.
"""

COUNTERS = ("handles", "gdi", "user")


def kib(size: int) -> str:
    return f"{size / 1024:,.0f} KiB"


def snapshot_samples(lines: list, labels: list) -> list:
    """Returns (label, snapshot line, position in the transcript) for the
    snapshot lines of `lines`, labelled in order."""
    positions = [index for index, line in enumerate(lines) if line.get("t") == "snapshot"]
    return [(label, lines[index], index) for label, index in zip(labels, positions)]


def print_samples(samples):
    """Prints the samples' figures for a report."""
    print("  memory (committed bytes) at each snapshot:")
    for label, line, _ in samples:
        counters = ", ".join(f"{name} {line.get(name)}" for name in COUNTERS)
        print(f"    {label:>24}: {line['pagefileBytes']:>12,}  ({counters})")


def floor_of(span) -> tuple:
    """Returns the sample of `span` with the least committed memory.

    NOTE: a single snapshot may catch a short-lived allocation, such as the
    stack of a worker thread that has not ended yet (1 MiB under Wine); a leak
    raises every snapshot after it. So the floors of spans are compared.
    """
    return min(span, key=lambda sample: sample[1]["pagefileBytes"])


def flatness_problems(samples, settings: dict) -> list:
    """Compares the floor of the first "memory_floor_of" samples with the
    floor of the last ones. Allowed: "memory_tolerance_bytes" for allocator
    noise (a heap commits and releases whole pages); the
    counters may grow by "counter_tolerance". Prints the comparison and
    returns what grew beyond its allowance.
    """
    count = settings["memory_floor_of"]
    if len(samples) < 2 * count:
        return [f"{len(samples)} snapshots, fewer than the {2 * count} needed to compare"]
    first_label, first, _ = floor_of(samples[:count])
    last_label, last, _ = floor_of(samples[-count:])
    growth = last["pagefileBytes"] - first["pagefileBytes"]
    tolerance = settings["memory_tolerance_bytes"]
    print(f"  memory floor {first_label} -> {last_label}: {first['pagefileBytes']:,} -> "
          f"{last['pagefileBytes']:,} bytes, growth {growth:+,} ({kib(growth)})")
    print(f"  allowed: {kib(tolerance)}")
    problems = []
    if growth > tolerance:
        problems.append(f"committed memory grew by {growth:,} bytes from {first_label} to "
                        f"{last_label}, more than the {tolerance:,} allowed")
    for name in COUNTERS:
        if last[name] - first[name] > settings["counter_tolerance"]:
            problems.append(f"{name} grew from {first[name]} to {last[name]} "
                            f"(tolerance {settings['counter_tolerance']})")
    return problems
