#!/usr/bin/env python3
"""Prints the table of a bench/run: python3 table.py RESULTS CORPUS.

RESULTS holds NAME.N.json (hyperfine --export-json, one per batch of runs)
and NAME.time.N (/usr/bin/time -v, a few runs) for every command, the
cold runs' cold-method, the memory-layout of the peaks, the processors
the run had, C.image-data (the LZW bytes and pixels of the animations),
C.lzw-counts (the codes the floor of --check counted in them),
NAME.callgrind (valgrind's callgrind, or callgrind-missing) and walk.json
(Google Benchmark).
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
# The project's own goals. Warm page cache: how far above the floor Trovik
# may be, and above floor -s, the floor of its own order of work (by
# default and one file at a time); how many instructions a file it may
# take at -l (one file at a time, callgrind); how far above -e --json may
# be, and --html -m above -m; how many times faster than each peer it must be; how much memory it
# may take above the empty program. Cold page cache: how far below the
# floor's time (the floor that reads one file after the other) reading
# ahead must bring it, and how many times faster than gifsicle. Against
# the candidate (the code before a change): how much slower and how much
# more memory a change may cost.
FLOOR_TARGET = {"a": 1.3, "b": 1.3, "c": 1.3, "d": 1.5}
ORDER_TARGET = {"a": 1.1, "b": 1.1, "d": 1.1}
INSTRUCTIONS_TARGET = {"a": 3000}
PEER_TARGET = 5.0
JSON_TARGET = {"a": 1.1, "b": 1.3, "c": 1.3, "d": 1.3}
# The page of --html at -m against the table at -m, in the same rounds.
HTML_TARGET = {"a": 1.2}
MEMORY_SLACK_KIB = 1024
BYTES_PER_FILE = 200
WALK_SHARE = 0.5
COLD_FLOOR_TARGET = {"a": 0.2, "b": 0.2, "c": 1.0, "d": 0.2}
COLD_PEER_TARGET = {"a": ("gifsicle", 6.0)}
CANDIDATE_SLOWDOWN = 1.03
CANDIDATE_MEMORY_KIB = 0.2 * 1024
# Eight workers (--jobs=8) against one file at a time (--jobs=1): how many
# times faster --check -m must be on (c), and on (g), one huge animation
# whose images the threads check; how far below the serial floor
# warm -l must be; cold, no slower; how much more memory they may take, at
# each corpus's level and with --check -m on (c).
JOBS_CHECK_TARGET = {"c": 5.0, "g": 5.0}
JOBS_FLOOR_TARGET = {"a": 0.5, "d": 0.5}
JOBS_COLD = ["a", "b", "c", "d"]
JOBS_MEMORY_KIB = 8 * 1024
# (b), the tree of small directories, -l at the default --jobs: at most this
# many times the floor that lists on one thread and reads with eight
# (floor -j 8), and at least this many times faster than --jobs=1; over a
# cold page cache, at most this share of --jobs=1's time.
WALK_FLOOR_TARGET = {"b": 1.3}
WALK_JOBS_TARGET = {"b": 3.0}
WALK_COLD_TARGET = {"b": 0.6}
# (f), reports long against their files, timed in these forms with one and
# eight workers: with eight no slower than with one.
LONG_REPORTS = ("f", "200 animations of 1,000 one-pixel frames, reports long against the files",
                ["json", "e"])
# The progress line on a terminal: how much slower a run may be with it
# than without it, standard error on a pseudo-terminal both times.
PROGRESS_TARGET = {"a": 1.01, "c": 1.01}
# The default --jobs: the processors available, at most this.
DEFAULT_JOBS_LIMIT = 8
# The width of a table's first column, the command.
LABEL = 27
# The groups of the Goals block, in the order they are printed.
GROUPS = [
    ("warm", "Warm page cache"),
    ("cold", "Cold page cache"),
    ("jobs", "Eight workers (--jobs=8) against one file at a time (--jobs=1)"),
    ("memory", "Peak memory"),
    ("progress", "The progress line (standard error on a pseudo-terminal)"),
    ("check", "--check"),
    ("candidate", "Against the candidate"),
    ("walk", "Microbenchmark"),
]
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
# The checker's ns a code against the floor of --check, a loop that only
# counts: at most this many times the floor's on long strings; on noise no
# slower than the candidate's (the code before a change), where there is one.
CHECK_FLOOR_TARGET = {"e": 1.1}
CHECK_CANDIDATE_CODES = ["c"]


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


def instructions(results, name):
    """callgrind's total of instructions of one run, None where not
    counted."""
    path = os.path.join(results, f"{name}.callgrind")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        for line in f:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    return None


def file_count(corpus, key):
    """The files of one corpus, as its list names them."""
    with open(os.path.join(corpus, f"{key}.files")) as f:
        return sum(1 for _ in f)


def default_jobs(results):
    """(processors the run had, the default --jobs they gave), None where
    not recorded."""
    path = os.path.join(results, "processors")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        processors = int(f.read())
    return processors, min(processors, DEFAULT_JOBS_LIMIT)


def flag_of(key):
    return "-r " if key == "b" else ""


def corpus_table(results, corpus, key, title, level, empty_peak, lines, checks):
    floors = {lv: load(results, f"{key}.floor-{lv}") for lv in "lm"}
    peers = [(name, load(results, f"{key}.{name}")[0]) for name, _ in PEERS]
    peers = [(name, t) for name, t in peers if t is not None]
    rows = [(f"floor -{lv}", f"floor-{lv}", lv) for lv in "lm"]
    rows += [(f"floor -s -{level}", "floor-s", level),
             ("floor -j 8 -l", "floor-j8", "l")]
    for program in ("trovik", "candidate"):
        rows += [(f"{program} -{lv}", f"{program}-{lv}", "l" if lv == "l" else "m")
                 for lv in "lme"]
    rows += [(f"trovik --jobs={n} -{level}", f"trovik-j{n}-{level}", level) for n in (1, 8)]
    if level != "m":
        rows += [("trovik --jobs=1 -m", "trovik-j1-m", "m")]
    rows += [("trovik --json", "trovik-json", "m"),
             ("trovik --jobs=1 --check -l", "trovik-check-l", "l"),
             ("trovik --jobs=1 --check -m", "trovik-check-m", "m"),
             ("trovik --jobs=8 --check -m", "trovik-j8-check-m", "m")]
    rows += [("candidate --jobs=1 -m", "candidate-j1-m", "m"),
             ("candidate --check -m", "candidate-check-m", "m"),
             ("floor of --check", "lzw-floor", "m"),
             ("floor of --check -n", "lzw-floor-n", "m")]
    rows += [("giflib decode", "giflib", "m")]
    rows += [(command, name, level) for name, command in PEERS]
    rows = [row for row in rows if load(results, f"{key}.{row[1]}")[0] is not None]
    if not rows:
        return
    lines.append(f"({key}) {title}")
    header = f"  {'command':<{LABEL}}{'median':>10}{'x floor':>9}{'peak MiB':>10}"
    header += f"{'+empty':>8}"
    for name, _ in peers:
        header += f"{name:>10}"
    lines.append(header)
    for label, name, floor_level in rows:
        median, peak = load(results, f"{key}.{name}")
        floor = floors[floor_level][0]
        line = f"  {label:<{LABEL}}{seconds(median):>10}"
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
    flag = flag_of(key)
    ordered = load(results, f"{key}.floor-s")[0]
    order_note = f" (floor -s: {ordered / floor:.2f})" if ordered else ""
    checks.append(("warm", f"({key}) trovik {flag}-{level} <= {FLOOR_TARGET[key]} x floor",
                   f"{trovik / floor:.2f}{order_note}",
                   trovik / floor <= FLOOR_TARGET[key]))
    if ordered and key in ORDER_TARGET:
        goal = ORDER_TARGET[key]
        for label, name in (("trovik", f"trovik-{level}"),
                            ("trovik --jobs=1", f"trovik-j1-{level}")):
            median = load(results, f"{key}.{name}")[0]
            if median is not None:
                checks.append(("warm", f"({key}) {label} {flag}-{level} <= {goal} x floor -s",
                               f"{median / ordered:.2f}", median / ordered <= goal))
    for form, name, base, base_name, targets in (
            ("--json", "json", "-e", "e", JSON_TARGET),
            ("--html -m", "html-m", "-m", "m", HTML_TARGET)):
        timed = load(results, f"{key}.trovik-{name}")[0]
        against = load(results, f"{key}.trovik-{base_name}")[0]
        if timed is not None and against is not None and key in targets:
            goal = targets[key]
            checks.append(("warm", f"({key}) trovik {flag}{form} <= {goal} x {base}",
                           f"{timed / against:.2f}", timed / against <= goal))
    if key in INSTRUCTIONS_TARGET:
        instruction_check(results, corpus, key, checks)
    candidate = load(results, f"{key}.candidate-{level}")[0]
    if candidate is not None:
        checks.append(("candidate",
                       f"({key}) candidate {flag}-{level} <= {FLOOR_TARGET[key]} x floor",
                       f"{candidate / floor:.2f}{order_note}",
                       candidate / floor <= FLOOR_TARGET[key]))
        candidate_checks(results, key, flag, checks)
    for name, peer in peers:
        checks.append(("warm", f"({key}) trovik {flag}-{level} >= {PEER_TARGET:.0f} x faster than {name}",
                       f"{peer / trovik:.1f}x (floor: {peer / floor:.1f}x"
                       + (f", floor -s: {peer / ordered:.1f}x)" if ordered else ")"),
                       peer / trovik >= PEER_TARGET))
    if trovik_peak is not None and empty_peak is not None:
        extra = trovik_peak - empty_peak
        if key == "d":
            files = file_count(corpus, key)
            checks.append(("memory", f"(d) peak <= empty + {BYTES_PER_FILE} B per file",
                           f"{extra * 1024 / files:.0f} B per file",
                           extra * 1024 <= BYTES_PER_FILE * files))
        else:
            worst = max(p for p in (load(results, f"{key}.trovik-{lv}")[1]
                                    for lv in "lme") if p is not None)
            extra = worst - empty_peak
            checks.append(("memory", f"({key}) peak <= empty + 1 MiB (every level)",
                           f"{extra / 1024:+.2f} MiB", extra <= MEMORY_SLACK_KIB))


def instruction_check(results, corpus, key, checks):
    """Instructions a file at -l, one file at a time, over the run on an
    empty directory; floor -s's the same way beside them."""
    goal = INSTRUCTIONS_TARGET[key]
    what = f"({key}) trovik --jobs=1 -l <= {goal:,} instructions a file"
    if os.path.exists(os.path.join(results, "callgrind-missing")):
        checks.append(("warm", what, "valgrind not installed", None))
        return
    trovik = instructions(results, f"{key}.trovik-j1-l")
    empty = instructions(results, "empty.trovik-j1-l")
    if trovik is None or empty is None:
        return
    files = file_count(corpus, key)
    per_file = (trovik - empty) / files
    note = ""
    floor = instructions(results, f"{key}.floor-s-l")
    floor_empty = instructions(results, "empty.floor-s-l")
    if floor is not None and floor_empty is not None:
        note = f" (floor -s: {(floor - floor_empty) / files:,.0f})"
    checks.append(("warm", what, f"{per_file:,.0f}{note}", per_file <= goal))


def jobs_checks(results, checks):
    """Eight workers against one file at a time in the same rounds: warm
    against the serial floor, --check on the animations, cold, and the
    peaks."""
    for key, goal in JOBS_CHECK_TARGET.items():
        one = load(results, f"{key}.trovik-check-m")[0]
        eight = load(results, f"{key}.trovik-j8-check-m")[0]
        if one is None or eight is None:
            continue
        floor = load(results, f"{key}.floor-m")[0]
        note = f" (floor -m: {one / floor:.1f}x)" if floor else ""
        checks.append(("jobs",
                       f"({key}) --check -m: --jobs=8 >= {goal:.0f} x faster than --jobs=1",
                       f"{one / eight:.1f}x{note}", one / eight >= goal))
    for key, goal in JOBS_FLOOR_TARGET.items():
        eight = load(results, f"{key}.trovik-j8-l")[0]
        floor = load(results, f"{key}.floor-l")[0]
        if eight is None or floor is None:
            continue
        one = load(results, f"{key}.trovik-j1-l")[0]
        note = f" (--jobs=1: {one / floor:.2f})" if one else ""
        checks.append(("jobs", f"({key}) trovik --jobs=8 {flag_of(key)}-l <= {goal} x floor",
                       f"{eight / floor:.2f}{note}", eight / floor <= goal))
    for key, _, level in CORPORA:
        if key not in JOBS_COLD:
            continue
        one = load(results, f"cold.{key}.trovik-j1-{level}")[0]
        eight = load(results, f"cold.{key}.trovik-j8-{level}")[0]
        floor = load(results, f"cold.{key}.floor-{level}")[0]
        if one is None or eight is None or floor is None:
            continue
        checks.append(("jobs", f"({key}) cold: --jobs=8 {flag_of(key)}-{level} <= --jobs=1",
                       f"{eight / one:.2f} (x floor: {eight / floor:.2f} and {one / floor:.2f})",
                       eight <= one))
    pairs = [(key, f"{flag_of(key)}-{level}", f"trovik-j{{}}-{level}")
             for key, _, level in CORPORA]
    key, _, forms = LONG_REPORTS
    pairs += [(key, form_label(form), f"trovik-j{{}}-{form}") for form in forms]
    pairs += [(key, "--check -m", "trovik-j{}-check-m") for key in JOBS_CHECK_TARGET]
    extras = []
    for key, label, name in pairs:
        # The --check runs of one file at a time are the --check block's.
        one_name = "trovik-check-m" if "check" in name else name.format(1)
        one = load(results, f"{key}.{one_name}")[1]
        eight = load(results, f"{key}.{name.format(8)}")[1]
        if one is not None and eight is not None:
            extras.append((eight - one, f"({key}) {label}"))
    if extras:
        extra, where = max(extras)
        checks.append(("jobs",
                       f"peak of --jobs=8 <= --jobs=1 + {JOBS_MEMORY_KIB // 1024} MiB "
                       f"(the worst of {len(extras)} run{'s' if len(extras) > 1 else ''})",
                       f"{extra / 1024:+.2f} MiB at {where}", extra <= JOBS_MEMORY_KIB))


def in_rounds(results, numerator, denominator):
    """The two commands' ratio within each round, its median, where both
    ran in the same rounds; else the ratio of their medians."""
    ratio = within_rounds(round_medians(results, numerator),
                          round_medians(results, denominator))
    if ratio is not None:
        return ratio
    a, b = load(results, numerator)[0], load(results, denominator)[0]
    return a / b if a is not None and b else None


def tree_checks(results, checks):
    """The tree of small directories at the default --jobs: against the
    floor that lists on one thread and reads with eight, against --jobs=1,
    and cold against --jobs=1, each ratio within the rounds."""
    for key, goal in WALK_FLOOR_TARGET.items():
        to_floor = in_rounds(results, f"{key}.trovik-l", f"{key}.floor-j8")
        if to_floor is not None:
            checks.append(("jobs", f"({key}) trovik {flag_of(key)}-l <= {goal} x floor -j 8",
                           f"{to_floor:.2f}", to_floor <= goal))
    for key, goal in WALK_JOBS_TARGET.items():
        faster = in_rounds(results, f"{key}.trovik-j1-l", f"{key}.trovik-l")
        if faster is not None:
            checks.append(("jobs", f"({key}) trovik {flag_of(key)}-l >= {goal:.0f} x faster "
                           "than --jobs=1", f"{faster:.2f}x", faster >= goal))
    for key, goal in WALK_COLD_TARGET.items():
        share = in_rounds(results, f"cold.{key}.trovik-l", f"cold.{key}.trovik-j1-l")
        if share is not None:
            checks.append(("jobs", f"({key}) cold: trovik {flag_of(key)}-l <= {goal} x --jobs=1",
                           f"{share:.2f}", share <= goal))


def form_label(form):
    return "--json" if form == "json" else f"-{form}"


def long_report_lines(results, lines, checks):
    """(f): each form with one and eight workers, and the goal that eight
    are no slower."""
    key, title, forms = LONG_REPORTS
    runs = [(form, n, load(results, f"{key}.trovik-j{n}-{form}"))
            for form in forms for n in (1, 8)]
    if all(median is None for _, _, (median, _) in runs):
        return
    lines.append(f"({key}) {title}")
    lines.append(f"  {'command':<{LABEL}}{'median':>10}{'peak MiB':>10}")
    for form, n, (median, peak) in runs:
        lines.append(f"  {f'trovik --jobs={n} {form_label(form)}':<{LABEL}}"
                     f"{seconds(median):>10}{mib(peak):>10}")
    lines.append("")
    for form in forms:
        one = load(results, f"{key}.trovik-j1-{form}")[0]
        eight = load(results, f"{key}.trovik-j8-{form}")[0]
        if one is None or eight is None:
            continue
        checks.append(("jobs", f"({key}) --jobs=8 {form_label(form)} no slower than --jobs=1",
                       f"{eight / one:.2f} ({seconds(eight)} and {seconds(one)})",
                       eight <= one))
def progress_checks(results, checks):
    """With the progress line against without it, in the same rounds."""
    for key, goal in PROGRESS_TARGET.items():
        without = load(results, f"{key}.trovik-tty")[0]
        shown = load(results, f"{key}.trovik-tty-progress")[0]
        if without is None or shown is None:
            continue
        checks.append(("progress", f"({key}) trovik with the progress line <= {goal} x without",
                       f"{shown / without:.3f}", shown / without <= goal))


def candidate_checks(results, key, flag, checks):
    """Trovik against the candidate of the same rounds: time at every level,
    and the worst level's peak memory."""
    worst = {}
    for lv in "lme":
        trovik, trovik_peak = load(results, f"{key}.trovik-{lv}")
        candidate, candidate_peak = load(results, f"{key}.candidate-{lv}")
        if trovik is None or candidate is None:
            continue
        checks.append(("candidate", f"({key}) trovik {flag}-{lv} <= {CANDIDATE_SLOWDOWN} x candidate",
                       f"{trovik / candidate:.3f}",
                       trovik / candidate <= CANDIDATE_SLOWDOWN))
        if trovik_peak is not None and candidate_peak is not None:
            worst[lv] = trovik_peak - candidate_peak
    if worst:
        extra = max(worst.values())
        checks.append(("candidate", f"({key}) peak <= candidate + 0.2 MiB (every level)",
                       f"{extra / 1024:+.2f} MiB", extra <= CANDIDATE_MEMORY_KIB))


def cold_table(results, key, title, level, lines, checks):
    """The runs over a cold page cache: the floors, Trovik (and the
    candidate) at each level and with one and eight workers, gifsicle."""
    name = f"cold.{key}"
    floors = {lv: load(results, f"{name}.floor-{lv}")[0] for lv in "lm"}
    if floors[level] is None:
        return
    gifsicle = load(results, f"{name}.gifsicle")[0]
    lines.append(f"({key}) {title}, cold")
    header = f"  {'command':<{LABEL}}{'median':>10}{'x floor':>9}"
    if gifsicle is not None:
        header += f"{'gifsicle':>10}"
    lines.append(header)
    rows = [(f"floor -{lv}", f"floor-{lv}", lv) for lv in "lm"]
    rows += [(f"floor -a -{level}", "floor-a", level),
             (f"floor -s -a -{level}", "floor-s-a", level)]
    for program in ("trovik", "candidate"):
        rows += [(f"{program} -{lv}", f"{program}-{lv}", "l" if lv == "l" else "m")
                 for lv in "lme"]
    rows += [(f"trovik --jobs={n} -{level}", f"trovik-j{n}-{level}", level) for n in (1, 8)]
    rows += [("trovik --json", "trovik-json", "m")]
    rows += [("gifsicle --info", "gifsicle", level)]
    for label, row, floor_level in rows:
        median = load(results, f"{name}.{row}")[0]
        if median is None:
            continue
        floor = floors[floor_level]
        line = f"  {label:<{LABEL}}{seconds(median):>10}"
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
    flag = flag_of(key)
    goal = COLD_FLOOR_TARGET[key]
    checks.append(("cold", f"({key}) cold: trovik {flag}-{level} <= {goal} x floor",
                   f"{trovik / floor:.2f}{note}", trovik / floor <= goal))
    candidate = load(results, f"{name}.candidate-{level}")[0]
    if candidate:
        checks.append(("candidate", f"({key}) cold: trovik {flag}-{level} <= candidate",
                       f"{trovik / candidate:.2f}", trovik <= candidate))
    peer_goal = COLD_PEER_TARGET.get(key)
    if peer_goal and gifsicle is not None:
        peer, times = peer_goal
        reached = f" (floor -a: {gifsicle / ahead:.1f}x)" if ahead else ""
        checks.append(("cold", f"({key}) cold: trovik -{level} >= {times:.0f} x faster than {peer}",
                       f"{gifsicle / trovik:.1f}x{reached}", gifsicle / trovik >= times))


def codes_of(results, key):
    """The codes the floor of --check counted in one corpus; None where not
    counted."""
    path = os.path.join(results, f"{key}.lzw-counts")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def round_medians(results, name):
    """The median of each batch of one command by its number: batch N of
    every command of a round is that round's."""
    medians = {}
    for path in glob.glob(os.path.join(glob.escape(results), name + ".*.json")):
        batch = os.path.basename(path)[len(name) + 1:-len(".json")]
        if batch.isdigit():
            with open(path) as f:
                medians[int(batch)] = statistics.median(json.load(f)["results"][0]["times"])
    return medians


def ns_a_code(results, key, counting, without, codes):
    """The counting's ns a code in each round: the median of the run that
    counts less that of the same program's run without it, over the codes."""
    with_it = round_medians(results, f"{key}.{counting}")
    plain = round_medians(results, f"{key}.{without}")
    return {n: (with_it[n] - plain[n]) * 1e9 / codes for n in with_it if n in plain}


def within_rounds(numerator, denominator):
    """The median of the two's ratios round by round, None where they share
    no round: the load of a shared machine drifts between rounds."""
    ratios = [numerator[n] / denominator[n] for n in numerator
              if n in denominator and denominator[n] > 0]
    return statistics.median(ratios) if ratios else None


def median_of(per_round):
    return statistics.median(per_round.values()) if per_round else None


def code_lines(results, lines, checks):
    """The checker's ns a code beside the floor's and the candidate's, all
    from the same rounds, and their goals."""
    rows = []
    for key in "ce":
        counts = codes_of(results, key)
        if counts is None or not counts["codes"]:
            continue
        codes = counts["codes"]
        floor = ns_a_code(results, key, "lzw-floor", "lzw-floor-n", codes)
        check = ns_a_code(results, key, "trovik-check-m", "trovik-j1-m", codes)
        candidate = ns_a_code(results, key, "candidate-check-m", "candidate-j1-m", codes)
        to_floor = within_rounds(check, floor)
        if to_floor is None:
            continue
        rows.append((key, codes, floor, check, to_floor, candidate,
                     within_rounds(check, candidate)))
    if not rows:
        return
    lines.append("--check ns a code: each run less the same program's run without the "
                 "counting (--jobs=1 -m, floor -n), over the codes; medians of the rounds, "
                 "ratios within each round")
    header = f"  {'corpus':<8}{'codes':>10}{'floor':>8}{'--check':>9}{'x floor':>9}"
    if any(row[5] for row in rows):
        header += f"{'candidate':>11}{'x cand.':>9}"
    lines.append(header)
    for key, codes, floor, check, to_floor, candidate, to_candidate in rows:
        line = (f"  ({key})    {codes / 1e6:>8.1f} M{median_of(floor):>8.2f}"
                f"{median_of(check):>9.2f}{to_floor:>9.2f}")
        if to_candidate is not None:
            line += f"{median_of(candidate):>11.2f}{to_candidate:>9.2f}"
        lines.append(line)
    lines.append("")
    for key, _, floor, check, to_floor, candidate, to_candidate in rows:
        if key in CHECK_FLOOR_TARGET:
            goal = CHECK_FLOOR_TARGET[key]
            checks.append(("check", f"({key}) --check ns a code <= {goal} x the floor of --check",
                           f"{to_floor:.2f} ({median_of(check):.2f} against "
                           f"{median_of(floor):.2f} ns)", to_floor <= goal))
        if key in CHECK_CANDIDATE_CODES:
            what = f"({key}) --check ns a code no slower than the candidate's"
            if to_candidate is None:
                checks.append(("check", what, "no candidate (TROVIK_BENCH_CANDIDATE)", None))
            else:
                checks.append(("check", what,
                               f"{to_candidate:.2f} ({median_of(check):.2f} against "
                               f"{median_of(candidate):.2f} ns; floor {median_of(floor):.2f})",
                               to_candidate <= 1.0))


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
        plain_cpu = cpu(results, f"{key}.trovik-j1-m")
        rate = data["lzw_bytes"] / 1e6 / check_cpu
        alone = None
        if plain_cpu is not None and check_cpu > plain_cpu:
            alone = data["lzw_bytes"] / 1e6 / (check_cpu - plain_cpu)
        rates.append((key, data, check, giflib, rate, alone))
    limited = []
    for key, _, _ in CORPORA:
        check = load(results, f"{key}.trovik-check-l")[0]
        medium = load(results, f"{key}.trovik-j1-m")[0]
        if check is not None and medium is not None:
            limited.append((key, check / medium))
    memory = []
    for key, level in CHECK_RUNS:
        check = load(results, f"{key}.trovik-check-{level}")[1]
        plain = load(results, f"{key}.trovik-j1-{level}")[1]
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
    code_lines(results, lines, checks)

    marks = walk_marks(results)
    for key, _, check, giflib, rate, alone in rates:
        if giflib is not None:
            checks.append(("check", f"({key}) trovik --check -m >= {CHECK_GIFLIB_TARGET:.0f} x faster "
                           "than giflib decode",
                           f"{giflib / check:.1f}x", giflib / check >= CHECK_GIFLIB_TARGET))
        notes = [] if alone is None else [f"over -m: {alone:.0f}"]
        mark = marks.get(CHECK_MARKS[key])
        if mark and "bytes_per_second" in mark:
            notes.append(f"checker alone: {mark['bytes_per_second'] / 1e6:.0f}")
        note = f" ({', '.join(notes)})" if notes else ""
        checks.append(("check", f"({key}) --check -m >= {CHECK_RATE_MB:.0f} MB of LZW data a CPU s",
                       f"{rate:.0f}{note}", rate >= CHECK_RATE_MB))
    for key, share in limited:
        if key in CHECK_LIMITED_TARGET:
            goal = CHECK_LIMITED_TARGET[key]
            checks.append(("check", f"({key}) trovik --check -l <= {goal} x -m", f"{share:.2f}",
                           share <= goal))
    if memory:
        worst = max(extra for _, _, extra in memory)
        corpora = ", ".join(f"({key})" for key, _, _ in memory)
        checks.append(("check", f"{corpora} peak of --check <= without + {CHECK_MEMORY_KIB} KiB",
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
        checks.append(("walk", f"walk at Medium >= {WALK_SHARE} x memcpy",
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
             "Trovik is."]
    jobs = default_jobs(results)
    if jobs:
        lines.append(f"The plain trovik rows run with the default --jobs, {jobs[1]} here "
                     f"({jobs[0]} processors available).")
    lines.append("")
    checks = []
    for key, title, level in CORPORA:
        corpus_table(results, corpus, key, title, level, empty_peak, lines, checks)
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
                    lines.append(f"  {label:<{LABEL}}{seconds(median):>10}"
                                 f"{ratio(median / start[0][1]):>9}")
            lines.append("")
        for key, title, level in CORPORA:
            cold_table(results, key, title, level, lines, checks)
    long_report_lines(results, lines, checks)
    jobs_checks(results, checks)
    tree_checks(results, checks)
    progress_checks(results, checks)
    check_lines(results, lines, checks)
    walk_lines(results, lines, checks)
    lines += goal_lines(checks)
    print("\n".join(lines))


def goal_lines(checks):
    """The Goals block: each goal under its group, what was measured (and in
    brackets what a floor or the other run reached) and whether it is met;
    a goal that could not be measured here is left out with its reason."""
    if not checks:
        return []
    what_width = max(len(what) for _, what, _, _ in checks)
    measured_width = max(len(measured) for _, _, measured, _ in checks)
    lines = ["Goals"]
    for group, heading in GROUPS:
        mine = [check for check in checks if check[0] == group]
        if not mine:
            continue
        lines.append(f"  {heading}")
        for _, what, measured, met in mine:
            verdict = "left out" if met is None else "met" if met else "not met"
            lines.append(f"    {what:<{what_width}}  {measured:<{measured_width}}  {verdict}")
    return lines


if __name__ == "__main__":
    main()
