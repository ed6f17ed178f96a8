#!/usr/bin/env python3
"""Reads a screenshot of the viewer against where window_controls.exe says its buttons lie: every
button must lie inside the window's client area, and no caption may be cut. The button draws its
image and caption centred and clips what does not fit two columns inside its edge, so a cut
caption's text runs up to those columns; a whole one leaves more of the button's face there.
Usage: toolbar_screenshot_check.py SCREENSHOT CONTROLS_FILE"""
import collections
import subprocess
import sys

EDGE = 2  # the columns of the button's edge lines on its right
MARGIN = 3  # face columns a whole caption leaves before the edge; a cut one leaves two
INK = 40  # how far from the face's grey a pixel of text or image is


def read_screenshot(path):
    data = subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8", "pgm:-"],
                          check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]


def main():
    width, height, pixels = read_screenshot(sys.argv[1])
    grey = lambda x, y: pixels[y * width + x]
    client, buttons = None, []
    for line in open(sys.argv[2], encoding="utf-8"):
        words = line.rstrip("\r\n").split(" ", 5)
        box = tuple(int(word) for word in words[1:5])
        if words[0] == "client":
            client = box
        elif words[0] == "button":
            buttons.append((box, words[5] if len(words) > 5 else ""))
    failures = []
    if client is None or len(buttons) != 5:
        failures.append(f"not a window with five buttons: {client} {buttons}")
    for (left, top, right, bottom), caption in buttons:
        if left < client[0] or top < client[1] or right > client[2] or bottom > client[3]:
            failures.append(f"{caption}: {left},{top}-{right},{bottom} is not inside {client}")
            continue
        if right > width or bottom > height:
            failures.append(f"{caption}: off the screen")
            continue
        rows = range(top + EDGE + 1, bottom - EDGE - 1)
        face = collections.Counter(grey(x, y) for x in range(left, right) for y in rows)
        face = face.most_common(1)[0][0]
        edge = right - EDGE
        ink = [x - right for x in range(edge - MARGIN, edge)
               if any(abs(grey(x, y) - face) > INK for y in rows)]
        if ink:
            failures.append(f"{caption}: cut at its edge (text in columns {ink} from the right)")
        else:
            print(f"{caption}: {left},{top}-{right},{bottom}, whole")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
