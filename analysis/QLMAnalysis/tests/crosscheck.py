#!/usr/bin/python3
"""Checks the analysis of one model and data set against scikit-learn, numpy
and statsmodels. The argument is the file the analysis test writes: one
record line per analysed record (row id, target, model value, bucket,
probability), the ROC points, the quantile rows and the results shown.
Prints each check and "ALL CHECKS PASSED" when every one holds."""

import math
import sys

import numpy as np
import statsmodels.api as sm
from sklearn.metrics import confusion_matrix, roc_auc_score, roc_curve

failures = []


def check(name, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + name + ("" if ok else "  " + detail))
    if not ok:
        failures.append(name)


def close(a, b, tolerance):
    return abs(a - b) <= tolerance * max(1.0, abs(a), abs(b))


records, roc, buckets, results = [], [], [], {}
with open(sys.argv[1]) as f:
    for line in f:
        kind, *values = line.split()
        if kind == "record":
            records.append((int(values[0]), float(values[1]), float(values[2]), int(values[3]), float(values[4])))
        elif kind == "roc":
            roc.append((float(values[0]), float(values[1])))
        elif kind == "bucket":
            buckets.append((int(values[0]), int(values[1]), int(values[2]), float(values[3]), float(values[4])))
        else:
            results[kind] = values

ids = np.array([r[0] for r in records])
y = np.array([r[1] for r in records])
x = np.array([r[2] for r in records])
bucket_of = np.array([r[3] for r in records])
probability = np.array([r[4] for r in records])
n = len(records)
print(f"{n} records, {len(np.unique(x))} distinct model values, {int(y.sum())} positive")

# ROC
auc = float(results["auc"][0])
expected_auc = roc_auc_score(y, x)
check("AUC equals roc_auc_score", abs(auc - expected_auc) <= 1e-12, f"{auc} vs {expected_auc}")
fpr, tpr, thresholds = roc_curve(y, x, drop_intermediate=False)
points = []
for p in roc:
    if not points or points[-1] != p:
        points.append(p)
expected_points = list(zip(fpr[1:], tpr[1:]))
check("ROC points equal roc_curve", len(points) == len(expected_points) and
      all(abs(a[0] - b[0]) <= 1e-12 and abs(a[1] - b[1]) <= 1e-12 for a, b in zip(points, expected_points)),
      f"{len(points)} vs {len(expected_points)} points")

# Optimal cutoff and the matrices
threshold, youden = float(results["threshold"][0]), float(results["threshold"][1])
inverted = auc < 0.5
j = tpr - fpr
best = j.min() if inverted else j.max()
check("optimal point has the extreme Youden index", abs(youden - best) <= 1e-12, f"{youden} vs {best}")
predicted = (x < threshold) if inverted else (x >= threshold)
tn, fp, fn, tp = confusion_matrix(y, predicted.astype(int), labels=[0, 1]).ravel()
ours = [int(v) for v in results["rocmatrix"]]
check("threshold matrix equals confusion_matrix", ours == [tp, tn, fp, fn], f"{ours} vs {[tp, tn, fp, fn]}")
tn, fp, fn, tp = confusion_matrix(y, (probability >= 0.5).astype(int), labels=[0, 1]).ravel()
ours = [int(v) for v in results["matrix"]]
check("probability-0.5 matrix equals confusion_matrix", ours == [tp, tn, fp, fn], f"{ours} vs {[tp, tn, fp, fn]}")

# Buckets: the first n mod k buckets hold one record more, ranked by model
# value descending, then row id.
k = len(buckets)
order = np.lexsort((ids, -x))
q, m = divmod(n, k)
sizes = [q + 1] * m + [q] * (k - m)
expected_bucket = np.empty(n, dtype=int)
start = 0
for b, size in enumerate(sizes, start=1):
    expected_bucket[order[start:start + size]] = b
    start += size
check("bucket of every record", np.array_equal(expected_bucket, bucket_of))
table_ok = True
for b, items, positives, high, low in buckets:
    members = expected_bucket == b
    table_ok &= items == members.sum() and positives == int(y[members].sum())
    table_ok &= high == x[members].max() and low == x[members].min()
check("quantile table (records, positives, high and low score)", table_ok)

# Gains and lift areas
counts = np.array([members.sum() for members in (expected_bucket == b for b in range(1, k + 1))], dtype=float)
positives = np.array([y[expected_bucket == b].sum() for b in range(1, k + 1)])
cum_records = np.concatenate(([0.0], 100.0 * np.cumsum(counts) / n))
gains = np.concatenate(([0.0], 100.0 * np.cumsum(positives) / positives.sum()))
gains_area = np.trapz(gains, cum_records) / 10000
p = 100.0 * positives.sum() / n
optimal = (100 - p) * 100 + p * 100 / 2
quality = (gains_area * 10000 - 5000) / (optimal - 5000)
check("gains area (numpy trapz)", close(float(results["gains"][0]), gains_area, 1e-12),
      f'{results["gains"][0]} vs {gains_area}')
check("ranking quality", close(float(results["gains"][1]), quality, 1e-12), f'{results["gains"][1]} vs {quality}')
rate = positives.sum() / n
lift = np.concatenate(([0.0], (positives / counts) / rate))
cum_lift = np.concatenate(([0.0], (np.cumsum(positives) / np.cumsum(counts)) / rate))
check("lift area (numpy trapz)", close(float(results["lift"][1]), np.trapz(lift, cum_records), 1e-12))
check("cumulative lift area (numpy trapz)", close(float(results["lift"][0]), np.trapz(cum_lift, cum_records), 1e-12))

# The weighted lines on the bucket points
highs = np.array([x[expected_bucket == b].max() for b in range(1, k + 1)])
lows = np.array([x[expected_bucket == b].min() for b in range(1, k + 1)])
percent = 100.0 * positives / counts


def wls(name, xs, ys, ws, slope, intercept):
    fit = sm.WLS(ys, sm.add_constant(xs), weights=ws).fit()
    ok = close(slope, fit.params[1], 1e-9) and close(intercept, fit.params[0], 1e-9)
    check(name + " equals statsmodels WLS", ok,
          f"ours {slope} {intercept}, statsmodels {fit.params[1]} {fit.params[0]}")
    return fit


slope, intercept, flag = float(results["decileline"][0]), float(results["decileline"][1]), results["decileline"][2] == "1"
wls("quantile line", lows if flag else highs, percent, counts, slope, intercept)

slope, intercept, flag = float(results["logoddsline"][0]), float(results["logoddsline"][1]), results["logoddsline"][2] == "1"
pure = ((positives == 0) | (positives == counts)).any()
share = (positives + 0.01 * rate) / (counts + 0.01) * 100 if pure else percent
valid = (share < 100) & (share > 0)
log_odds = np.log((share[valid] / 100) / (1 - share[valid] / 100))
wls("log-odds line", (lows if flag else highs)[valid], log_odds, counts[valid], slope, intercept)
expected_probability = 1 / (1 + np.exp(-(slope * x + intercept)))
check("stored probabilities follow the log-odds line", np.allclose(probability, expected_probability, rtol=0, atol=1e-12))

logit = sm.Logit(y, sm.add_constant(x)).fit(disp=0)
print(f"log-odds line: slope {slope:.6g}, intercept {intercept:.6g}; "
      f"statsmodels Logit on the records: slope {logit.params[1]:.6g}, intercept {logit.params[0]:.6g}")

if failures:
    print(f"{len(failures)} CHECKS FAILED")
    sys.exit(1)
print("ALL CHECKS PASSED")
