#!/usr/bin/python3
"""Reads a data file as a person reading it would, for the tests to compare.

read_data_file.py FILE SEPARATOR LABELS OUT

SEPARATOR is the selector's code (0 blank, 1 tab, 2 comma, 3 semicolon,
4 pipe); LABELS is 1 when the first line holds the labels. Blank lines are
no records; blanks run together as one separator. OUT gets one line per
record, its values as Python's shortest texts that read back to the same
double ("7.0", "0.538"), or one line that says why the
file is no table of numbers:
  text LINE FIELD TEXT    a field that is no number
  empty LINE FIELD        a field that holds nothing
  width LINE COUNT        a record of another width than the first
"""
import csv
import re
import sys

NUMBER = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\Z")


def fields_of(lines, separator):
    if separator == 0:
        for number, line in lines:
            yield number, line.split()
        return
    delimiter = {1: "\t", 2: ",", 3: ";", 4: "|"}[separator]
    for number, line in lines:
        yield number, next(csv.reader([line], delimiter=delimiter))


def main():
    path, separator, labels, out = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4]
    with open(path, "rb") as f:
        text = f.read()
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    lines = text.decode("utf-8").replace("\r\n", "\n").replace("\r", "\n").split("\n")
    numbered = [(n + 1, line) for n, line in enumerate(lines) if line.strip()]
    if labels and numbered:
        numbered = numbered[1:]
    records = []
    width = None
    verdict = None
    for number, row in fields_of(numbered, separator):
        values = []
        for k, field in enumerate(row, 1):
            if field.strip() == "":
                verdict = "empty %d %d" % (number, k)
                break
            if not NUMBER.match(field):
                verdict = "text %d %d %s" % (number, k, field)
                break
            values.append(repr(float(field)))
        if verdict:
            break
        if width is None:
            width = len(values)
        elif len(values) != width:
            verdict = "width %d %d" % (number, len(values))
            break
        records.append(" ".join(values))
    with open(out, "w") as f:
        f.write(verdict + "\n" if verdict else "".join(r + "\n" for r in records))


if __name__ == "__main__":
    main()
