#!/usr/bin/env python3
"""Reads the page of --html back, for the tests.

Usage:
  html_check.py against-json PAGE.html REPORT.jsonl START [--check]
      Parses the page strictly, as XML (the page is polyglot HTML5), and
      compares its directories and cards with the JSON Lines report of the
      same run: one card per listed file, in order, with the status and the
      animated flag the JSON gives, the name as the page must show it, and
      an image path that, percent-decoded, is the file's path from START
      and names the file there; and the summary's counts. Prints "cards N".
  html_check.py shown DOM.html
      Reads a DOM as a browser serialised it (after its script ran) and
      prints one line per card: its status, "shown" or "hidden", and the
      natural width of its image that the probe recorded ("-" for none).
  html_check.py png SHOT.png
      Decodes a PNG screenshot (8-bit RGB or RGBA, not interlaced) and
      prints its width, height and the number of distinct colours.

Exits 1 with each difference printed where something does not agree.
"""
import html.parser
import json
import os
import struct
import sys
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zlib

XHTML = "{http://www.w3.org/1999/xhtml}"


def shown_name(text):
    """A name as the page shows it: controls as '?', noncharacters as
    U+FFFD; the JSON has each invalid byte as U+FFFD already."""
    out = []
    for c in text:
        code = ord(c)
        if code < 0x20 or 0x7F <= code <= 0x9F:
            out.append("?")
        elif 0xFDD0 <= code <= 0xFDEF or (code & 0xFFFE) == 0xFFFE:
            out.append("\uFFFD")
        else:
            out.append(c)
    return "".join(out)


def as_bytes(line, key):
    if key + "_hex" in line:
        return bytes.fromhex(line[key + "_hex"])
    return line[key].encode("utf-8")


def text_of(element):
    return "".join(element.itertext())


def classes(element):
    return element.get("class", "").split()


def page_cards(path):
    """The directories' headings and the cards, in the page's order."""
    root = ElementTree.parse(path).getroot()
    items = []
    for element in root.iter():
        if element.tag == XHTML + "section" and "directory" in classes(element):
            items.append(("directory", text_of(element.find(XHTML + "h2"))))
        elif element.tag == XHTML + "article":
            name = element.find(XHTML + "h3")
            image = element.find(".//" + XHTML + "img")
            items.append(("card", {
                "status": element.get("data-status"),
                "animated": element.get("data-animated"),
                "name": text_of(name) if name is not None else None,
                "src": image.get("src") if image is not None else None,
            }))
    links = {}
    for link in root.iter(XHTML + "a"):
        href = link.get("href", "")
        if href.startswith("#"):
            links[href[1:]] = int(text_of(link).split()[0].replace(",", ""))
    return items, links


def expected_cards(report, check):
    items = []
    lines = [json.loads(line) for line in open(report, encoding="utf-8")]
    for line in lines:
        kind = line["type"]
        if kind == "directory":
            items.append(("directory", shown_name(line["path"])))
        elif kind == "file":
            if not line["gif"]:
                status = "not-gif"
            elif check and line["check"] and line["check"]["errors"] > 0:
                status = "error"
            elif check and line["check"] and line["check"]["warnings"] > 0:
                status = "warning"
            else:
                status = "ok"
            items.append(("card", {
                "status": status,
                "animated": "true" if line.get("animated") else "false",
                "name": shown_name(line["name"]),
                "path": as_bytes(line, "path"),
                "gif": line["gif"],
                "incomplete": line.get("incomplete", False),
            }))
        elif kind == "error" and items and items[-1][0] == "card" \
                and items[-1][1]["incomplete"] and \
                as_bytes(line, "path") == items[-1][1]["path"]:
            items[-1][1]["status"] = "unreadable"
    return items


def against_json(page, report, start, check):
    got, links = page_cards(page)
    want = expected_cards(report, check)
    problems = []
    if len(got) != len(want):
        problems.append(f"{len(got)} headings and cards, JSON says {len(want)}")
    base = os.fsencode(start)
    counts = {}
    for (got_kind, got_item), (want_kind, want_item) in zip(got, want):
        if got_kind != want_kind:
            problems.append(f"a {got_kind} where JSON has a {want_kind}")
            break
        if got_kind == "directory":
            if got_item != want_item:
                problems.append(f"heading {got_item!r}, JSON says {want_item!r}")
            continue
        where = want_item["name"]
        counts[want_item["status"]] = counts.get(want_item["status"], 0) + 1
        for key in ("status", "animated", "name"):
            if got_item[key] != want_item[key]:
                problems.append(f"{where!r}: {key} {got_item[key]!r}, JSON says {want_item[key]!r}")
        if want_item["gif"] and want_item["status"] != "unreadable":
            src = got_item["src"]
            if src is None:
                problems.append(f"{where!r}: no image")
                continue
            path = urllib.parse.unquote_to_bytes(src)
            if path != os.path.relpath(want_item["path"], base):
                problems.append(f"{where!r}: image {src!r} is not {want_item['path']!r} from {start}")
            elif not os.path.isfile(os.path.join(base, path)):
                problems.append(f"{where!r}: image {src!r} names no file")
        elif got_item["src"] is not None:
            problems.append(f"{where!r}: an image for a file that has none")
    for status in ("ok", "warning", "error", "not-gif", "unreadable"):
        if links.get(status) != counts.get(status, 0):
            problems.append(f"summary: {links.get(status)} {status}, the cards say {counts.get(status, 0)}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"cards {sum(1 for kind, _ in got if kind == 'card')}")
    return 0


class DomCards(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.cards = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "article":
            shown = "hidden" if "hidden" in attrs else "shown"
            self.cards.append([attrs.get("data-status"), shown, "-"])
        elif tag == "img" and self.cards:
            self.cards[-1][2] = attrs.get("data-natural-width", "?")


def shown(dom):
    parser = DomCards()
    parser.feed(open(dom, encoding="utf-8").read())
    for card in parser.cards:
        print(" ".join(card))
    return 0


def png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        print("not a PNG")
        return 1
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        print(f"PNG of depth {depth}, colour type {colour}, interlace {interlace}")
        return 1
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * size
    previous = bytearray(stride)
    colours = set()
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 255
        if row % 4 == 0:
            for i in range(0, stride, size * 4):
                colours.add(bytes(line[i:i + 3]))
        previous = line
    print(f"{width} {height} {len(colours)}")
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "against-json":
        return against_json(argv[2], argv[3], argv[4], "--check" in argv[5:])
    if len(argv) == 3 and argv[1] == "shown":
        return shown(argv[2])
    if len(argv) == 3 and argv[1] == "png":
        return png(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
