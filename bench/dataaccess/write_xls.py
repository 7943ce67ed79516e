#!/usr/bin/python3
"""write_xls.py <path> <rows> <columns>: a sheet of random doubles (seeded),
the first row the column names, written with xlwt (at most 65,535 rows)."""
import random
import sys

import xlwt

path, rows, columns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(42)
book = xlwt.Workbook()
sheet = book.add_sheet("data")
for c in range(columns):
    sheet.write(0, c, "c%d" % c)
for r in range(1, rows + 1):
    row = sheet.row(r)
    for c in range(columns):
        row.write(c, random.uniform(-1000.0, 1000.0))
book.save(path)
