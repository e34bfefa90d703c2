#!/usr/bin/env python3
"""Joins the Google Benchmark JSON files of one or more runs of scripts/bench into
one table: each row puts our figure beside the plain way's from the same run,
with their ratio (median and spread over the runs) and the goal.

    bench_table.py RUN_DIR [RUN_DIR...]

Each RUN_DIR holds the <program>.json files of one run. A row whose figures are
missing from every run is shown as such; the table itself never fails.
"""

import json
import os
import re
import statistics
import sys

TIME_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


OPTION_SEGMENT = re.compile(r"^(iterations:\d+|real_time|manual_time|process_time|min_time:[\d.]+s?|"
                            r"min_warmup_time:[\d.]+s?|repeats:\d+|threads:1)$")


def plain_name(name):
    """The benchmark's name without the options Google Benchmark appends
    ("BM_X/1300/iterations:10/real_time" -> "BM_X/1300")."""
    return "/".join(part for part in name.split("/") if not OPTION_SEGMENT.match(part))


def load_run(folder):
    """name -> list of result records of every JSON file in the folder."""
    results = {}
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".json"):
            continue
        try:
            with open(os.path.join(folder, entry), encoding="utf-8") as handle:
                data = json.load(handle)
        except (OSError, ValueError) as error:
            print(f"(skipped {entry}: {error})", file=sys.stderr)
            continue
        for record in data.get("benchmarks", []):
            if record.get("run_type", "iteration") != "iteration" or record.get("error_occurred"):
                continue
            results.setdefault(plain_name(record.get("name", "")), []).append(record)
    return results


def value(run, name, metric):
    """The median of one metric over the records of that name in a run, or None."""
    values = []
    for record in run.get(name, []):
        if metric == "time_ms":
            if "real_time" in record:
                values.append(record["real_time"] * TIME_TO_MS.get(record.get("time_unit", "ns"), 1e-6))
        elif metric in record:
            values.append(float(record[metric]))
    return statistics.median(values) if values else None


# Row kinds: "throughput" (ours / reference, higher is better), "time" (ours /
# reference, lower is better), "time_plus" (ours within reference + a margin in
# ms; the ratio is shown as well) and "single" (our figure against a bound).
class Row:
    def __init__(self, label, kind, ours, reference, metric, goal, unit=""):
        self.label, self.kind, self.ours, self.reference = label, kind, ours, reference
        self.metric, self.goal, self.unit = metric, goal, unit

    def goal_text(self):
        if self.goal is None:
            return "-"
        if self.kind == "throughput":
            return f">= {self.goal:.2f}"
        if self.kind == "time":
            return f"<= {self.goal:.2f}"
        if self.kind == "time_plus":
            return f"<= ref + {self.goal:g} ms"
        return f"<= {self.goal:g} {self.unit}"


def resize_rows(names):
    """One row per pair runOurs/<name> and runOpenCv/<name> of bench_resample,
    named <mode>_<W>x<H>_to_<W>x<H>."""
    rows = []
    for name in names:
        if not name.startswith("runOurs/"):
            continue
        pair = name[len("runOurs/"):]
        if "runOpenCv/" + pair not in names:
            continue
        match = re.match(r"([a-z]+)_(\d+)x(\d+)_to_(\d+)x(\d+)$", pair)
        label, goal = "resize " + pair, None
        if match:
            mode = match.group(1)
            sw, sh, dw, dh = (int(match.group(i)) for i in range(2, 6))
            down = dw * dh < sw * sh
            size = f"{sw}x{sh} -> {dw}x{dh}"
            if mode == "supersample":
                if sw == 2 * dw and sh == 2 * dh:
                    kind = "x2"
                elif sw == 3 * dw and sh == 3 * dh:
                    kind = "x3"
                else:
                    kind = "fractional"
                label, goal = f"super-sampling {kind} ({size})", 1.0
            elif mode == "nearest" and (sw, sh, dw, dh) == (704, 576, 1920, 1080):
                label, goal = f"nearest full screen ({size})", 0.5
            elif mode in ("linear", "cubic", "nearest", "lanczos"):
                label = f"{mode} {'down' if down else 'up'} ({size})"
                if mode in ("cubic",) or (mode in ("linear", "nearest") and down):
                    goal = 1.0
        rows.append(Row(label, "time", name, "runOpenCv/" + pair, "time_ms", goal))
    return rows


def watch_rows(names):
    """One row per platform that bench_viewer_watch ran on: the program watching the
    live stream against the minimal TurboJPEG + Qt viewer of the same stream, CPU per
    painted frame."""
    rows = []
    for name in names:
        if not name.startswith("BM_ViewerWatch/"):
            continue
        case = name[len("BM_ViewerWatch/"):]
        if "BM_MinimalViewer/" + case not in names:
            continue
        size, _, platform = case.rpartition("/")
        stream = re.sub(r"_(\d+)fps$", r" at \1 fps", size)
        rows.append(Row(f"watching {stream}: CPU/painted frame vs minimal TurboJPEG + Qt viewer ({platform})",
                        "time", name, "BM_MinimalViewer/" + case, "cpu_ms_per_frame", 1.2))
    return rows


def fixed_rows():
    rows = []
    # A measurement without a goal: one show slot and the socket slot handed back
    # after decoding and recording keep the pipeline below bare decoding by design.
    for size in ("640x480", "704x576", "352x240"):
        rows.append(Row(f"live pipeline {size} (frames/s vs bare decode; no goal)", "throughput",
                        f"BM_LivePipeline/{size}", f"BM_BareDecode/{size}", "items_per_second", None))
    for size in ("640x480", "704x576", "352x240"):
        rows.append(Row(f"live pipeline {size} at 25 fps: p99 last byte -> painter less decode", "single",
                        f"BM_LivePipeline25fps/{size}", None, "latency_p99_us", 2000, "us"))
    rows.append(Row("manual recorder 640x480 frames (frames/s vs plain sequential writes)", "throughput",
                    "BM_ManualRecorder/640x480", "BM_PlainWrites/640x480", "items_per_second", 0.80))
    for files, folder in (("0", "empty folder"), ("20000", "folder of 20,000")):
        for pieces, label in (("1", "one piece"), ("2", "two pieces")):
            rows.append(Row(f"snapshot of {label}, {folder} (time vs careful plain write)", "time",
                            f"BM_SnapshotWrite/{pieces}/{files}", f"BM_PlainSnapshotWrite/{pieces}/{files}",
                            "time_ms", 1.10))
    rows.append(Row("firmware streaming upload (vs plain 1,300-byte sends)", "throughput",
                    "BM_StreamUpload", "BM_PlainSocketWrite/1300", "bytes_per_second", 0.90))
    rows.append(Row("network backup with player (vs plain receive followed alike)", "throughput",
                    "BM_BackupWithPlayer", "BM_PlainReceiveFollowed", "bytes_per_second", 0.90))
    rows.append(Row("configuration sheet shown (vs bare \"ALL\" read)", "time_plus",
                    "BM_SetupButtonToSheetShown", "BM_BareReadAll", "time_ms", 5))
    rows.append(Row("APPLY (vs the same request through the off-UI call)", "time_plus",
                    "BM_ApplyOneSection", "BM_BareSetFtpOffUi", "time_ms", 2))
    rows.append(Row("save of an 87 MB Setting.ini (vs a plain replace of its bytes)", "time",
                    "BM_SettingsSave", "BM_PlainReplace", "time_ms", 5.0))
    rows.append(Row("load of an 87 MB Setting.ini (vs reading its lines with getline)", "time",
                    "BM_SettingsLoad", "BM_PlainReadLines", "time_ms", 2.0))
    # Measurements without a goal: a line of trace.log against a plain append of it.
    for name, label in (("BM_TraceLogLineBelowLimit", "below its limit"),
                        ("BM_TraceLogLineAt300Lines", "at its limit of 300 lines"),
                        ("BM_TraceLogFirstLineAt1MB", "first of a run, log of 1 MB")):
        rows.append(Row(f"trace.log line {label} (vs a plain append; no goal)", "time", name, "BM_PlainAppend",
                        "time_ms", None))
    return rows


def spread(values, digits):
    if not values:
        return "missing"
    middle = statistics.median(values)
    if len(values) == 1:
        return f"{middle:.{digits}f}"
    return f"{middle:.{digits}f} [{min(values):.{digits}f}-{max(values):.{digits}f}]"


def figure(value_, metric):
    if value_ is None:
        return "missing"
    if metric == "bytes_per_second":
        return f"{value_ / 1048576:.1f} MB/s"
    if metric == "items_per_second":
        return f"{value_:.1f}/s"
    if metric in ("time_ms", "cpu_ms_per_frame"):
        return f"{value_:.3f} ms"
    if metric.endswith("_us"):
        return f"{value_:.0f} us"
    return f"{value_:.0f}"


def main(folders):
    runs = [load_run(folder) for folder in folders if os.path.isdir(folder)]
    if not runs:
        print("no results", file=sys.stderr)
        return 0
    names = []
    for run in runs:
        for name in run:
            if name not in names:
                names.append(name)
    rows = resize_rows(names) + fixed_rows() + watch_rows(names)

    table = [("work", "ours", "reference", "ratio (median [min-max])", "goal", "met")]
    for row in rows:
        ours = [value(run, row.ours, row.metric) for run in runs]
        refs = [value(run, row.reference, row.metric) if row.reference else None for run in runs]
        ratios, checks = [], []
        for o, r in zip(ours, refs):
            if o is None:
                continue
            if row.kind == "single":
                ratios.append(o)
                continue
            if r is None or r <= 0:
                continue
            ratios.append(o / r)
            if row.kind == "time_plus":
                checks.append(o - r)
        known_ours = [o for o in ours if o is not None]
        known_refs = [r for r in refs if r is not None]
        ours_text = figure(statistics.median(known_ours) if known_ours else None, row.metric)
        ref_text = "-" if row.kind == "single" else figure(
            statistics.median(known_refs) if known_refs else None, row.metric)
        met = "-"
        if ratios and row.goal is not None:
            middle = statistics.median(checks if row.kind == "time_plus" else ratios)
            if row.kind == "throughput":
                met = "yes" if middle >= row.goal else "no"
            else:
                met = "yes" if middle <= row.goal else "no"
        ratio_text = spread(ratios, 0 if row.kind == "single" else 2)
        if row.kind == "single":
            ratio_text = "-"
            if ratios:
                ours_text = spread(ratios, 0) + " " + row.unit
        if row.kind == "time_plus" and checks:
            ratio_text += f" (ours - ref: {spread(checks, 2)} ms)"
        table.append((row.label, ours_text, ref_text, ratio_text, row.goal_text(), met))

    widths = [max(len(line[i]) for line in table) for i in range(len(table[0]))]
    print(f"Benchmark table ({len(runs)} run{'s' if len(runs) != 1 else ''}; ratio = ours / reference)")
    for index, line in enumerate(table):
        print(" | ".join(cell.ljust(widths[i]) for i, cell in enumerate(line)).rstrip())
        if index == 0:
            print("-+-".join("-" * w for w in widths))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
