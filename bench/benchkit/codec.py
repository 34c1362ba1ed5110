"""Figure 3, native part: the codec's encode+decode of a typical call under
Google Benchmark (codec_benchmark, a Release build without sanitizers)."""
import json
import statistics
import subprocess

BENCHMARK = "BM_EncodeDecodeTypicalCall"
BASELINE = "BM_CopyTypicalCallBytes"


def measure(layout, runs: int, log) -> dict:
    """Returns the CPU time per call (ns) of each of `runs` repetitions of the
    benchmark and of its baseline."""
    output = subprocess.run(
        [str(layout.codec_benchmark), f"--benchmark_repetitions={runs}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    repetitions = {BENCHMARK: [], BASELINE: []}
    for entry in json.loads(output)["benchmarks"]:
        if entry["run_type"] == "iteration":
            if entry["time_unit"] != "ns":
                raise ValueError(f"unexpected time unit {entry['time_unit']}")
            repetitions[entry["run_name"]].append(entry["cpu_time"])
    log(f"codec: {statistics.median(repetitions[BENCHMARK]):.0f} ns per call, "
        f"byte copy {statistics.median(repetitions[BASELINE]):.0f} ns")
    return {"codecNs": repetitions[BENCHMARK], "copyNs": repetitions[BASELINE]}
