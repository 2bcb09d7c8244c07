#!/usr/bin/env python3
"""Parses a JSON Lines file strictly and prints the values that queries name.

Usage: json_query.py FILE QUERY...

Every line must be one JSON object in valid UTF-8, with no duplicate keys
and no NaN or Infinity. A query is a line number from 0 and then keys and
array indexes, dot-separated ("1.images.0.delay_cs"); "1.@keys" lists the
keys of line 1, "@lines" the number of lines. Each value is printed as
compact JSON on a line of its own; a query that names nothing prints
"<missing>". Exit status 1 with a message when the file is not JSON Lines.
"""
import json
import sys


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key in " + repr(keys))
    return dict(pairs)


def reject_constant(name):
    raise ValueError("not JSON: " + name)


def parse(path):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")  # strict: invalid UTF-8 raises
    if text and not text.endswith("\n"):
        raise ValueError("the last line has no line end")
    objects = []
    for number, line in enumerate(text.split("\n")[:-1]):
        value = json.loads(line, object_pairs_hook=no_duplicates,
                           parse_constant=reject_constant)
        if not isinstance(value, dict):
            raise ValueError("line %d is not an object" % number)
        objects.append(value)
    return objects


def query(objects, path):
    if path == "@lines":
        return len(objects)
    value = objects
    for part in path.split("."):
        if part == "@keys" and isinstance(value, dict):
            return list(value.keys())
        if isinstance(value, list):
            if not part.isdigit() or int(part) >= len(value):
                return "<missing>"
            value = value[int(part)]
        elif isinstance(value, dict):
            if part not in value:
                return "<missing>"
            value = value[part]
        else:
            return "<missing>"
    return value


def main():
    try:
        objects = parse(sys.argv[1])
    except (ValueError, UnicodeDecodeError) as error:
        print("not JSON Lines:", error)
        return 1
    for path in sys.argv[2:]:
        value = query(objects, path)
        if value == "<missing>":
            print(value)
        else:
            print(json.dumps(value, ensure_ascii=False, separators=(",", ":")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
