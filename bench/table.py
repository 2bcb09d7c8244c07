#!/usr/bin/env python3
"""Prints the table of a bench/run: python3 table.py RESULTS CORPUS.

RESULTS holds NAME.N.json (hyperfine --export-json, one per batch of runs)
and NAME.time.N (/usr/bin/time -v, a few runs) for every command, the
cold runs' cold-method, the memory-layout of the peaks, C.image-data (the
LZW bytes and pixels of the animations) and walk.json (Google Benchmark).
"""

import glob
import json
import os
import platform
import re
import statistics
import subprocess
import sys

CORPORA = [
    ("a", "10,000 small GIFs (about 4 KiB) in one directory", "l"),
    ("b", "tree of 1,000 directories with 10 small GIFs each (-r)", "l"),
    ("c", "8 animations of 100 frames, about 24 MB each", "m"),
    ("d", "one directory of 100,000 tiny GIFs", "l"),
    ("e", "8 drawn animations of 100 frames of 640 by 360, about 1 MB each", "m"),
]
PEERS = [
    ("gifsicle", "gifsicle --info"),
    ("identify", "identify"),
    ("exiftool", "exiftool -fast"),
    ("giftext", "giftext"),
    ("file", "file"),
]
# The project's own goals: how far above the floor Trovik may be on a warm
# page cache, how many times faster than each peer, and how much memory it
# may take above the empty program; on a cold page cache, how far below the
# floor's time (the floor that reads one file after the other) look-ahead
# must bring it, and how many times faster than gifsicle; against the
# candidate (the code before a change), how much slower and how much more
# memory a change may cost.
FLOOR_TARGET = {"a": 1.3, "b": 1.3, "c": 1.3, "d": 1.5}
PEER_TARGET = 5.0
JSON_TARGET = 1.3
MEMORY_SLACK_KIB = 1024
BYTES_PER_FILE = 200
WALK_SHARE = 0.5
COLD_FLOOR_TARGET = {"a": 0.2, "b": 0.2, "c": 1.0, "d": 0.2}
COLD_PEER_TARGET = {"a": ("gifsicle", 6.0)}
CANDIDATE_SLOWDOWN = 1.03
CANDIDATE_MEMORY_KIB = 0.2 * 1024
# --check: how many times faster than giflib's decode of every pixel, how
# many MB (10^6 bytes) of LZW data a CPU second, how far above -m --check -l
# may be on (a), and how much more memory than the same run without it.
CHECK_GIFLIB_TARGET = 40.0
CHECK_RATE_MB = 500.0
CHECK_LIMITED_TARGET = {"a": 1.5}
CHECK_MEMORY_KIB = 64
# The run each --check run is weighed against for memory: the same level.
CHECK_RUNS = [("a", "l"), ("c", "m"), ("d", "l"), ("e", "m")]
# The microbenchmark of the checker alone on an animation of each corpus.
CHECK_MARKS = {"c": "BM_LzwCheck/Noise", "e": "BM_LzwCheck/Drawn"}


def load(results, name):
    """(median seconds, median peak KiB) of one command, None where not
    measured."""
    median = peak = None
    times = []
    for path in glob.glob(os.path.join(glob.escape(results), name + ".*.json")):
        with open(path) as f:
            times += json.load(f)["results"][0]["times"]
    if times:
        median = statistics.median(times)
    peaks = []
    for path in glob.glob(os.path.join(glob.escape(results), name + ".time*")):
        with open(path) as f:
            found = re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                              f.read())
        if found:
            peaks.append(int(found.group(1)))
    if peaks:
        peak = statistics.median(peaks)
    return median, peak


def cpu(results, name):
    """Mean CPU seconds (user and system) of one command's runs, None where
    not measured; hyperfine keeps only each batch's mean."""
    total = count = 0
    for path in glob.glob(os.path.join(glob.escape(results), name + ".*.json")):
        with open(path) as f:
            result = json.load(f)["results"][0]
        runs = len(result["times"])
        total += (result["user"] + result["system"]) * runs
        count += runs
    return total / count if count else None


def image_data(results, key):
    path = os.path.join(results, f"{key}.image-data")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def walk_marks(results):
    """The microbenchmarks by name, empty where they did not run."""
    path = os.path.join(results, "walk.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {b["name"]: b for b in json.load(f)["benchmarks"]}


def seconds(value):
    if value is None:
        return "-"
    return f"{value * 1000:.1f} ms" if value < 10 else f"{value:.1f} s"


def ratio(value):
    return "-" if value is None else f"{value:.2f}"


def mib(kib):
    return "-" if kib is None else f"{kib / 1024:.1f}"


def machine(corpus):
    model = "unknown processor"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) / 1024 / 1024
    fs = subprocess.run(["stat", "-f", "-c", "%T", corpus],
                        capture_output=True, text=True).stdout.strip()
    return (f"{model}, {os.cpu_count()} cores, {memory:.0f} GiB, "
            f"Linux {platform.release()}, corpus on {fs}")


def corpus_table(results, key, title, level, empty_peak, lines, checks):
    floors = {lv: load(results, f"{key}.floor-{lv}") for lv in "lm"}
    peers = [(name, load(results, f"{key}.{name}")[0]) for name, _ in PEERS]
    peers = [(name, t) for name, t in peers if t is not None]
    lines.append(f"({key}) {title}")
    header = f"  {'command':<18}{'median':>10}{'x floor':>9}{'peak MiB':>10}"
    header += f"{'+empty':>8}"
    for name, _ in peers:
        header += f"{name:>10}"
    lines.append(header)

    rows = [(f"floor -{lv}", f"floor-{lv}", lv) for lv in "lm"]
    rows += [(f"floor -s -{level}", "floor-s", level)]
    for program in ("trovik", "candidate"):
        rows += [(f"{program} -{lv}", f"{program}-{lv}", "l" if lv == "l" else "m")
                 for lv in "lme"]
    rows += [("trovik --json", "trovik-json", "m"),
             ("trovik --check -l", "trovik-check-l", "l"),
             ("trovik --check -m", "trovik-check-m", "m"),
             ("giflib decode", "giflib", "m")]
    rows += [(command, name, level) for name, command in PEERS]
    for label, name, floor_level in rows:
        median, peak = load(results, f"{key}.{name}")
        if median is None:
            continue
        floor = floors[floor_level][0]
        line = f"  {label:<18}{seconds(median):>10}"
        line += f"{ratio(median / floor if floor else None):>9}"
        line += f"{mib(peak):>10}"
        extra = None if peak is None or empty_peak is None else peak - empty_peak
        line += f"{'-' if extra is None else f'{extra / 1024:+.1f}':>8}"
        if name.startswith(("trovik", "candidate")):
            for _, peer in peers:
                line += f"{peer / median:>9.1f}x"
        lines.append(line)
    lines.append("")

    trovik, trovik_peak = load(results, f"{key}.trovik-{level}")
    floor = floors[level][0]
    if trovik is None or floor is None or key not in FLOOR_TARGET:
        return
    json_lines = load(results, f"{key}.trovik-json")[0]
    extensive = load(results, f"{key}.trovik-e")[0]
    if json_lines is not None and extensive is not None:
        checks.append((f"({key}) trovik {'-r ' if key == 'b' else ''}--json <= {JSON_TARGET} x -e",
                       f"{json_lines / extensive:.2f}",
                       json_lines / extensive <= JSON_TARGET))
    flag = "-r " if key == "b" else ""
    ordered = load(results, f"{key}.floor-s")[0]
    order_note = f" (floor -s: {ordered / floor:.2f})" if ordered else ""
    checks.append((f"({key}) trovik {flag}-{level} <= {FLOOR_TARGET[key]} x floor",
                   f"{trovik / floor:.2f}{order_note}",
                   trovik / floor <= FLOOR_TARGET[key]))
    candidate = load(results, f"{key}.candidate-{level}")[0]
    if candidate is not None:
        checks.append((f"({key}) candidate {flag}-{level} <= {FLOOR_TARGET[key]} x floor",
                       f"{candidate / floor:.2f}{order_note}",
                       candidate / floor <= FLOOR_TARGET[key]))
        candidate_checks(results, key, flag, checks)
    for name, peer in peers:
        checks.append((f"({key}) trovik -{level} >= {PEER_TARGET:.0f} x faster than {name}",
                       f"{peer / trovik:.1f}x (floor: {peer / floor:.1f}x"
                       + (f", floor -s: {peer / ordered:.1f}x)" if ordered else ")"),
                       peer / trovik >= PEER_TARGET))
    if trovik_peak is not None and empty_peak is not None:
        extra = trovik_peak - empty_peak
        if key == "d":
            files = 100000
            checks.append((f"(d) peak memory <= empty + {BYTES_PER_FILE} B per file",
                           f"{extra * 1024 / files:.0f} B per file",
                           extra * 1024 <= BYTES_PER_FILE * files))
        else:
            worst = max(p for p in (load(results, f"{key}.trovik-{lv}")[1]
                                    for lv in "lme") if p is not None)
            extra = worst - empty_peak
            checks.append((f"({key}) peak memory <= empty + 1 MiB (every level)",
                           f"{extra / 1024:+.2f} MiB", extra <= MEMORY_SLACK_KIB))


def candidate_checks(results, key, flag, checks):
    """Trovik against the candidate of the same rounds: time at every level,
    and the worst level's peak memory."""
    worst = {}
    for lv in "lme":
        trovik, trovik_peak = load(results, f"{key}.trovik-{lv}")
        candidate, candidate_peak = load(results, f"{key}.candidate-{lv}")
        if trovik is None or candidate is None:
            continue
        checks.append((f"({key}) trovik {flag}-{lv} <= {CANDIDATE_SLOWDOWN} x candidate",
                       f"{trovik / candidate:.3f}",
                       trovik / candidate <= CANDIDATE_SLOWDOWN))
        if trovik_peak is not None and candidate_peak is not None:
            worst[lv] = trovik_peak - candidate_peak
    if worst:
        extra = max(worst.values())
        checks.append((f"({key}) peak memory <= candidate + 0.2 MiB (every level)",
                       f"{extra / 1024:+.2f} MiB", extra <= CANDIDATE_MEMORY_KIB))


def cold_table(results, key, title, level, lines, checks):
    """The runs over a cold page cache: the floors, Trovik (and the
    candidate) at each level, gifsicle."""
    name = f"cold.{key}"
    floors = {lv: load(results, f"{name}.floor-{lv}")[0] for lv in "lm"}
    if floors[level] is None:
        return
    gifsicle = load(results, f"{name}.gifsicle")[0]
    lines.append(f"({key}) {title}, cold")
    header = f"  {'command':<18}{'median':>10}{'x floor':>9}"
    if gifsicle is not None:
        header += f"{'gifsicle':>10}"
    lines.append(header)
    rows = [(f"floor -{lv}", f"floor-{lv}", lv) for lv in "lm"]
    rows += [(f"floor -a -{level}", "floor-a", level),
             (f"floor -s -a -{level}", "floor-s-a", level)]
    for program in ("trovik", "candidate"):
        rows += [(f"{program} -{lv}", f"{program}-{lv}", "l" if lv == "l" else "m")
                 for lv in "lme"]
    rows += [("trovik --json", "trovik-json", "m")]
    rows += [("gifsicle --info", "gifsicle", level)]
    for label, row, floor_level in rows:
        median = load(results, f"{name}.{row}")[0]
        if median is None:
            continue
        floor = floors[floor_level]
        line = f"  {label:<18}{seconds(median):>10}"
        line += f"{ratio(median / floor if floor else None):>9}"
        if gifsicle is not None and row.startswith(("trovik", "candidate", "floor-a", "floor-s-a")):
            line += f"{gifsicle / median:>9.1f}x"
        lines.append(line)
    lines.append("")

    trovik = load(results, f"{name}.trovik-{level}")[0]
    floor = floors[level]
    if trovik is None:
        return
    ahead = load(results, f"{name}.floor-a")[0]
    ordered = load(results, f"{name}.floor-s-a")[0]
    notes = []
    if ahead:
        notes.append(f"floor -a: {ahead / floor:.2f}")
    if ordered:
        notes.append(f"floor -s -a: {ordered / floor:.2f}")
    note = f" ({', '.join(notes)})" if notes else ""
    flag = "-r " if key == "b" else ""
    goal = COLD_FLOOR_TARGET[key]
    checks.append((f"({key}) cold: trovik {flag}-{level} <= {goal} x floor",
                   f"{trovik / floor:.2f}{note}", trovik / floor <= goal))
    candidate = load(results, f"{name}.candidate-{level}")[0]
    if candidate:
        checks.append((f"({key}) cold: trovik {flag}-{level} <= candidate",
                       f"{trovik / candidate:.2f}", trovik <= candidate))
    peer_goal = COLD_PEER_TARGET.get(key)
    if peer_goal and gifsicle is not None:
        peer, times = peer_goal
        reached = f" (floor -a: {gifsicle / ahead:.1f}x)" if ahead else ""
        checks.append((f"({key}) cold: trovik -{level} >= {times:.0f} x faster than {peer}",
                       f"{gifsicle / trovik:.1f}x{reached}", gifsicle / trovik >= times))


def check_lines(results, lines, checks):
    """--check against giflib's decode and against the runs without it."""
    rates = []
    for key in "ce":
        data = image_data(results, key)
        check = load(results, f"{key}.trovik-check-m")[0]
        if data is None or check is None:
            continue
        giflib = load(results, f"{key}.giflib")[0]
        check_cpu = cpu(results, f"{key}.trovik-check-m")
        plain_cpu = cpu(results, f"{key}.trovik-m")
        rate = data["lzw_bytes"] / 1e6 / check_cpu
        alone = None
        if plain_cpu is not None and check_cpu > plain_cpu:
            alone = data["lzw_bytes"] / 1e6 / (check_cpu - plain_cpu)
        rates.append((key, data, check, giflib, rate, alone))
    limited = []
    for key, _, _ in CORPORA:
        check = load(results, f"{key}.trovik-check-l")[0]
        medium = load(results, f"{key}.trovik-m")[0]
        if check is not None and medium is not None:
            limited.append((key, check / medium))
    memory = []
    for key, level in CHECK_RUNS:
        check = load(results, f"{key}.trovik-check-{level}")[1]
        plain = load(results, f"{key}.trovik-{level}")[1]
        if check is not None and plain is not None:
            memory.append((key, level, check - plain))
    if not (rates or limited or memory):
        return

    lines.append("--check: every image's LZW data decoded, its pixels counted but not drawn")
    if rates:
        lines.append(f"  {'corpus':<8}{'LZW data':>10}{'px/byte':>9}{'giflib':>10}"
                     f"{'--check -m':>12}{'x giflib':>10}{'MB/CPU s':>10}{'over -m':>9}")
        for key, data, check, giflib, rate, alone in rates:
            line = f"  ({key})    {data['lzw_bytes'] / 1e6:>7.1f} MB"
            line += f"{data['pixels'] / data['lzw_bytes']:>9.2f}{seconds(giflib):>10}"
            line += f"{seconds(check):>12}"
            line += f"{'-' if giflib is None else f'{giflib / check:.1f}x':>10}"
            line += f"{rate:>10.0f}{'-' if alone is None else f'{alone:.0f}':>9}"
            lines.append(line)
    if limited:
        lines.append(f"  {'corpus':<8}{'--check -l / -m':>17}")
        for key, share in limited:
            lines.append(f"  ({key})    {share:>17.2f}")
    if memory:
        lines.append(f"  {'corpus':<8}{'peak of --check over the run without it':>41}")
        for key, level, extra in memory:
            lines.append(f"  ({key})    {f'{extra:+.0f} KiB at -{level}':>41}")
    lines.append("")

    marks = walk_marks(results)
    for key, _, check, giflib, rate, alone in rates:
        if giflib is not None:
            checks.append((f"({key}) trovik --check -m >= {CHECK_GIFLIB_TARGET:.0f} x faster "
                           "than giflib decode",
                           f"{giflib / check:.1f}x", giflib / check >= CHECK_GIFLIB_TARGET))
        notes = [] if alone is None else [f"over -m: {alone:.0f}"]
        mark = marks.get(CHECK_MARKS[key])
        if mark and "bytes_per_second" in mark:
            notes.append(f"checker alone: {mark['bytes_per_second'] / 1e6:.0f}")
        note = f" ({', '.join(notes)})" if notes else ""
        checks.append((f"({key}) --check -m >= {CHECK_RATE_MB:.0f} MB of LZW data a CPU s",
                       f"{rate:.0f}{note}", rate >= CHECK_RATE_MB))
    for key, share in limited:
        if key in CHECK_LIMITED_TARGET:
            goal = CHECK_LIMITED_TARGET[key]
            checks.append((f"({key}) trovik --check -l <= {goal} x -m", f"{share:.2f}",
                           share <= goal))
    if memory:
        worst = max(extra for _, _, extra in memory)
        corpora = ", ".join(f"({key})" for key, _, _ in memory)
        checks.append((f"{corpora} peak of --check <= without + {CHECK_MEMORY_KIB} KiB",
                       f"{worst:+.0f} KiB", worst <= CHECK_MEMORY_KIB))


def walk_lines(results, lines, checks):
    marks = walk_marks(results)
    if not marks:
        return
    lines.append("Microbenchmark (in memory: the per-file path over a file of 24 MB, "
                 "the LZW checker over the images of one animation)")
    for name, mark in marks.items():
        if "bytes_per_second" in mark:
            lines.append(f"  {name:<24}{mark['bytes_per_second'] / 1e9:>8.2f} GB/s")
        elif "items_per_second" in mark:
            lines.append(f"  {name:<24}{mark['items_per_second'] / 1e6:>8.2f} M files/s")
    lines.append("")
    walk = marks.get("BM_Walk/Medium")
    copy = marks.get("BM_Memcpy")
    if walk and copy:
        share = walk["bytes_per_second"] / copy["bytes_per_second"]
        checks.append((f"walk at Medium >= {WALK_SHARE} x memcpy",
                       f"{share:.2f}", share >= WALK_SHARE))


def main():
    results, corpus = sys.argv[1], sys.argv[2]
    empty_median, empty_peak = load(results, "empty")
    fixed = False
    layout = os.path.join(results, "memory-layout")
    if os.path.exists(layout):
        with open(layout) as f:
            fixed = f.read().strip() != "random"
    lines = [f"Machine: {machine(corpus)}",
             "Warm page cache; hyperfine medians; peak memory is the maximum "
             "resident set size" + (" (address space laid out the same on every run)."
                                    if fixed else "."),
             f"Empty C++ program: {seconds(empty_median)}, peak {mib(empty_peak)} MiB. "
             "'x floor': to the floor of the same level (peers: of the "
             "corpus's target level); peer columns: how many times faster "
             "Trovik is.",
             ""]
    checks = []
    for key, title, level in CORPORA:
        corpus_table(results, key, title, level, empty_peak, lines, checks)
    method = os.path.join(results, "cold-method")
    if os.path.exists(method):
        with open(method) as f:
            lines.append(f"Cold page cache: {f.read().strip()}; hyperfine medians; "
                         "'x floor': to the floor of the same level, which reads "
                         "one file after the other.")
        lines.append("")
        start = [(label, load(results, f"cold.empty.{row}")[0])
                 for label, row in (("floor -l", "floor-l"), ("trovik -l", "trovik-l"),
                                    ("candidate -l", "candidate-l"))]
        if start[0][1] is not None:
            lines.append("An empty directory, cold: the start alone")
            for label, median in start:
                if median is not None:
                    lines.append(f"  {label:<18}{seconds(median):>10}"
                                 f"{ratio(median / start[0][1]):>9}")
            lines.append("")
        for key, title, level in CORPORA:
            cold_table(results, key, title, level, lines, checks)
    check_lines(results, lines, checks)
    walk_lines(results, lines, checks)
    lines.append("Goals")
    for what, measured, met in checks:
        lines.append(f"  {what:<52}{measured:>36}  {'met' if met else 'not met'}")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
