#!/usr/bin/python3
"""Writes one workbook in each format from scikit-learn's iris and wine files.

    write_workbooks.py <folder>   ->  <folder>/data.xlsx, data.xls, data.ods

Sheets: "iris" and "wine" (their values as the CSV files hold them, the
first row the column names), and "mixed" (a text, a flag, a date and a
number column with empty cells)."""
import csv
import datetime
import sys

import openpyxl
import xlwt
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableCell, TableRow
from odf.text import P

DATA = "/usr/lib/python3/dist-packages/sklearn/datasets/data/"
IRIS = ["sepal length (cm)", "sepal width (cm)", "petal length (cm)", "petal width (cm)", "target"]
WINE = ["alcohol", "malic_acid", "ash", "alcalinity_of_ash", "magnesium", "total_phenols", "flavanoids",
        "nonflavanoid_phenols", "proanthocyanins", "color_intensity", "hue", "od280/od315_of_diluted_wines",
        "proline", "target"]


def rows(name):
    with open(DATA + name) as f:
        lines = list(csv.reader(f))[1:]
    return [[float(v) for v in line] for line in lines if line]


SHEETS = [("iris", IRIS, rows("iris.csv")), ("wine", WINE, rows("wine_data.csv"))]
MIXED_HEAD = ["name", "flag", "when", "n"]
MIXED = [["it's & <ok>", True, datetime.date(2020, 1, 2), 1.5], ["b", False, None, None]]


def write_xlsx(path):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, head, data in SHEETS:
        sheet = book.create_sheet(name)
        sheet.append(head)
        for r in data:
            sheet.append(r)
    sheet = book.create_sheet("mixed")
    sheet.append(MIXED_HEAD)
    for r in MIXED:
        sheet.append(r)
    book.save(path)


def write_xls(path):
    book = xlwt.Workbook()
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    for name, head, data in SHEETS:
        sheet = book.add_sheet(name)
        for c, h in enumerate(head):
            sheet.write(0, c, h)
        for r, values in enumerate(data, start=1):
            for c, v in enumerate(values):
                sheet.write(r, c, v)
    sheet = book.add_sheet("mixed")
    for c, h in enumerate(MIXED_HEAD):
        sheet.write(0, c, h)
    for r, values in enumerate(MIXED, start=1):
        for c, v in enumerate(values):
            if v is None:
                continue
            if isinstance(v, datetime.date):
                sheet.write(r, c, v, date_style)
            else:
                sheet.write(r, c, v)
    book.save(path)


def ods_cell(v):
    if v is None:
        return TableCell()
    if isinstance(v, bool):
        cell = TableCell(valuetype="boolean", booleanvalue="true" if v else "false")
        cell.addElement(P(text="TRUE" if v else "FALSE"))
    elif isinstance(v, float):
        cell = TableCell(valuetype="float", value=repr(v))
        cell.addElement(P(text=repr(v)))
    elif isinstance(v, datetime.date):
        cell = TableCell(valuetype="date", datevalue=v.isoformat())
        cell.addElement(P(text=v.isoformat()))
    else:
        cell = TableCell(valuetype="string")
        cell.addElement(P(text=v))
    return cell


def write_ods(path):
    doc = OpenDocumentSpreadsheet()
    for name, head, data in SHEETS + [("mixed", MIXED_HEAD, MIXED)]:
        table = Table(name=name)
        for values in [head] + data:
            row = TableRow()
            for v in values:
                row.addElement(ods_cell(v))
            table.addElement(row)
        doc.spreadsheet.addElement(table)
    doc.save(path)


if __name__ == "__main__":
    folder = sys.argv[1]
    write_xlsx(folder + "/data.xlsx")
    write_xls(folder + "/data.xls")
    write_ods(folder + "/data.ods")
