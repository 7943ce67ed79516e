#!/usr/bin/python3
"""read_sheet.py <path>: openpyxl (read-only mode) reads every value of the
first sheet; prints the seconds it took and the number of rows."""
import sys
import time

import openpyxl

start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = 0
total = 0.0
for row in book.worksheets[0].iter_rows(min_row=2, values_only=True):
    rows += 1
    total += sum(v for v in row if v is not None)
print("%.6f %d" % (time.perf_counter() - start, rows))
