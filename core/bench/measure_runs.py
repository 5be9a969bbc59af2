#!/usr/bin/env python3
"""Reads the measurement runs' result files: checks their keys and types, or prints them as a table.

Usage: measure_runs.py check|table SCENARIO|MOVIE|RESULT...
"""
import json
import sys

NUMBER = (int, float)
# Every key a successful run writes, with the JSON types it may have (bool is no number here).
KEYS = {
    "launch": {"scenario": str, "launch_ms": NUMBER, "did_finish_launching_ms": NUMBER},
    "open": {"scenario": str, "open_to_first_frame_ms": NUMBER, "clip": str, "open_to_ready_ms": NUMBER},
    "footprint": {
        "scenario": str, "before_mb": NUMBER, "after_mb": NUMBER, "peak_mb": NUMBER,
        "non_graphics_peak_mb": NUMBER, "metal_peak_mb": NUMBER, "seconds": NUMBER, "timeline": list,
        "frames": int, "width": int, "bytes": int,
    },
    "idle": {"scenario": str, "cpu_percent": NUMBER, "seconds": NUMBER, "effect_rate_when_hidden_hz": NUMBER},
    "scrub": {
        "scenario": str, "tracks": int, "canvas": str, "fps": NUMBER, "estimate_settled": bool,
        "samples": int, "p50_ms": NUMBER, "p95_ms": NUMBER, "max_ms": NUMBER, "seek_p50_ms": NUMBER,
        "ready_p50_ms": NUMBER, "model_publishes": int, "gif_preview": bool, "max_main_block_ms": NUMBER,
        "main_blocks_over_8ms": int, "main_blocks": list, "watchdog_started_ns": int,
    },
    "timeline-playback": {
        "scenario": str, "tracks": int, "canvas": str, "fps": NUMBER, "estimate_settled": bool,
        "seconds": NUMBER, "expected_frames": int, "frames_drawn": int, "late_frames": int,
        "skipped_frames": int, "dropped_frames": int, "drift_seeks": int, "max_main_block_ms": NUMBER,
        "main_blocks_over_8ms": int, "main_blocks": list, "watchdog_started_ns": int,
    },
}
SAMPLE = ("t", "mb", "graphics_mb", "metal_mb")
# The figure each scenario is judged by, with its target on two cores.
FIGURES = {
    "launch": [("launch_ms", "launch under 1.5 s")],
    "open": [("open_to_first_frame_ms", "first frame under 500 ms at 1080p"), ("open_to_ready_ms", "")],
    "footprint": [("peak_mb", "peak under 500 MB for 30 s of 1080p"), ("non_graphics_peak_mb", ""),
                  ("metal_peak_mb", ""), ("seconds", "")],
    "idle": [("cpu_percent", "under 2 % CPU"), ("effect_rate_when_hidden_hz", "")],
    "scrub": [("p95_ms", "scrub p95 under 100 ms"), ("p50_ms", ""), ("samples", ""),
              ("max_main_block_ms", "no main-thread block over 50 ms")],
    "timeline-playback": [("dropped_frames", "no dropped frame at 15 fps"), ("frames_drawn", ""),
                          ("expected_frames", ""), ("max_main_block_ms", "no main-thread block over 50 ms")],
}


def is_type(value, kind):
    if kind is bool:
        return isinstance(value, bool)
    if isinstance(value, bool):
        return False
    return isinstance(value, kind)


def check(scenario, result):
    problems = []
    expected = KEYS[scenario]
    if sorted(result) != sorted(expected):
        problems.append(f"keys {sorted(result)} instead of {sorted(expected)}")
    for key, kind in expected.items():
        if key in result and not is_type(result[key], kind):
            problems.append(f"{key} is {type(result[key]).__name__}")
    for sample in result.get("timeline", []) if scenario == "footprint" else []:
        if sorted(sample) != sorted(SAMPLE) or not all(is_type(sample[k], NUMBER) for k in SAMPLE):
            problems.append(f"sample {sample}")
            break
    return problems


def main():
    mode, runs = sys.argv[1], [line.split("|", 2) for line in sys.argv[2:]]
    failed = False
    rows = []
    for scenario, movie, path in runs:
        with open(path, encoding="utf-8") as file:
            result = json.load(file)
        if mode == "check":
            for problem in check(scenario, result):
                print(f"{scenario}: {problem}", file=sys.stderr)
                failed = True
            continue
        for key, target in FIGURES[scenario]:
            value = result.get(key, result.get("error", "-"))
            shown = f"{value:.1f}" if isinstance(value, float) else str(value)
            rows.append((scenario, movie, key, shown, target))
    if mode == "check":
        print("measurement results: keys and types as expected" if not failed else "measurement results differ")
        return 1 if failed else 0
    widths = [max(len(row[i]) for row in rows + [("scenario", "movie", "figure", "value", "target")])
              for i in range(5)]
    for row in [("scenario", "movie", "figure", "value", "target")] + rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
