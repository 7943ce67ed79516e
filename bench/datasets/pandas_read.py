#!/usr/bin/env python3
"""Times pandas.read_csv (C parser) on the benchmark's file; prints MB/s."""
import os
import sys
import time

import pandas

path = sys.argv[1]
megabytes = os.path.getsize(path) / 1e6
start = time.perf_counter()
frame = pandas.read_csv(path, header=None, engine="c", dtype="float64")
elapsed = time.perf_counter() - start
print(f"{'pandas.read_csv (C parser)':<28} {elapsed:7.3f} s  {megabytes / elapsed:8.1f} MB/s ({frame.shape[0]} x {frame.shape[1]})")
print(f"pandas_mbps={megabytes / elapsed:.3f}")
