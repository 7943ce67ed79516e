#!/usr/bin/python3
"""write_sheet.py <path> <rows> <columns>: a sheet of random doubles (seeded),
the first row the column names, written with openpyxl's streaming writer."""
import random
import sys

import openpyxl

path, rows, columns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(42)
book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet("data")
sheet.append(["c%d" % i for i in range(columns)])
for _ in range(rows):
    sheet.append([random.uniform(-1000.0, 1000.0) for _ in range(columns)])
book.save(path)
