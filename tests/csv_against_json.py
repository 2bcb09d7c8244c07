#!/usr/bin/env python3
"""Reads a CSV report back with Python's csv module and compares every
field of every row with the JSON Lines report of the same run.

Usage: csv_against_json.py REPORT.csv REPORT.jsonl [--check]

The CSV must be RFC 4180 with CR LF record ends and the header row the
program writes; its rows must be the JSON Lines' file lines in their
order, each field what the line says of the same fact. Names and texts
that are not UTF-8 are compared as bytes (the JSON's *_hex keys). Prints
"rows N" and exits 0 when all agree; otherwise prints each difference and
exits 1.
"""
import csv
import io
import json
import sys

HEADER = ["path", "name", "size", "mtime", "gif", "version", "width",
          "height", "colors", "global_color_table", "bits_per_pixel",
          "images", "animated", "duration_cs", "loop_count", "interlaced",
          "lzw_bytes", "truncated"]
CHECK_HEADER = ["errors", "warnings", "first_finding"]


def as_bytes(line, key):
    if key + "_hex" in line:
        return bytes.fromhex(line[key + "_hex"])
    return line[key].encode("utf-8")


def field(value):
    """A JSON value as the CSV writes it: bytes, with null empty."""
    if value is None:
        return b""
    if isinstance(value, bool):
        return b"true" if value else b"false"
    if isinstance(value, bytes):
        return value
    return str(value).encode("ascii")


def first_finding_parts(line):
    """The image number (0: the file's own), severity, offset and count of
    the finding the CSV names first, or None."""
    for number, image in enumerate(line.get("images") or [], start=1):
        found = image["check"]["findings"]
        if found:
            return number, found[0]
    own = line["check"]["findings"]
    return (0, own[0]) if own else None


def check_first_finding(text, line, problems, where):
    parts = first_finding_parts(line)
    if parts is None:
        if text != b"":
            problems.append("%s: first_finding %r, JSON has none" % (where, text))
        return
    number, finding = parts
    prefix = b"image %d: " % number if number else b""
    prefix += finding["severity"].encode("ascii") + b": "
    if not text.startswith(prefix):
        problems.append("%s: first_finding %r does not start with %r"
                        % (where, text, prefix))
    if finding["kind"] == "not_gif":
        if not text.startswith(prefix + b"not a GIF file: "):
            problems.append("%s: first_finding %r is no not_gif" % (where, text))
        return
    if not text.endswith(b" 0x%X)" % finding["offset"]):
        problems.append("%s: first_finding %r does not end at offset 0x%X"
                        % (where, text, finding["offset"]))
    if finding["count"] is not None and (b"%d" % finding["count"]) not in text:
        problems.append("%s: first_finding %r lacks the count %d"
                        % (where, text, finding["count"]))


def expected_row(line, check):
    gif = line["gif"]
    row = [as_bytes(line, "path"), as_bytes(line, "name"), field(line["size"]),
           field(line["mtime"]), field(gif)]
    if gif:
        images = line["images"]
        version = None if line["version"] is None else as_bytes(line, "version")
        delays = [i["delay_cs"] for i in images if i["delay_cs"] is not None]
        row += [field(version), field(line["width"]), field(line["height"]),
                field(line["colors"]), field(line["global_color_table"]),
                field(line["bits_per_pixel"]), field(len(images)),
                field(len(images) > 1), field(sum(delays)),
                field(line["loop_count"]),
                field(any(i["interlaced"] is True for i in images)),
                field(sum(i["lzw_bytes"] for i in images)),
                field(line["truncated"])]
        # With --check the line says the same of the animation itself.
        if check and (line["duration_cs"] != sum(delays) or
                      line["animated"] != (len(images) > 1)):
            row.append(b"<the line's duration_cs or animated differs>")
    else:
        row += [b""] * (len(HEADER) - 5)
    if check:
        row += [field(line["check"]["errors"]), field(line["check"]["warnings"])]
    return row


def main():
    csv_path, json_path = sys.argv[1], sys.argv[2]
    check = "--check" in sys.argv[3:]
    problems = []
    with open(csv_path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8", errors="surrogateescape")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if not data.endswith(b"\r\n"):
        problems.append("the last record does not end with CR LF")
    header = HEADER + (CHECK_HEADER if check else [])
    if not rows or rows[0] != header:
        problems.append("header %r, not %r" % (rows[:1], header))
    rows = [[f.encode("utf-8", errors="surrogateescape") for f in r] for r in rows[1:]]
    with open(json_path, "rb") as f:
        lines = [json.loads(l) for l in f.read().decode("utf-8").splitlines()]
    files = [l for l in lines if l["type"] == "file" and not l.get("incomplete", False)]
    if len(rows) != len(files):
        problems.append("%d rows for %d file lines" % (len(rows), len(files)))
    for number, (row, line) in enumerate(zip(rows, files), start=1):
        where = "row %d (%r)" % (number, line["name"])
        want = expected_row(line, check)
        got = row[:-1] if check else row
        if len(row) != len(header):
            problems.append("%s: %d fields, not %d" % (where, len(row), len(header)))
            continue
        for name, a, b in zip(header, got, want):
            if a != b:
                problems.append("%s: %s is %r, JSON says %r" % (where, name, a, b))
        if len(want) > len(got):
            problems.append("%s: %r" % (where, want[len(got):]))
        if check:
            check_first_finding(row[-1], line, problems, where)
    for p in problems:
        print(p)
    if problems:
        return 1
    print("rows %d" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
