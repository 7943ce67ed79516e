# Writes statsmodels' spector data set with its target first (GRADE, then
# GPA, TUCE and PSI) as the one sheet "spector" of an .xlsx workbook
# (openpyxl) and of an .ods workbook (odfpy), as a user's own tools write
# them: python3 write_target_first.py OUT.xlsx OUT.ods
import sys

import openpyxl
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableCell, TableRow
from odf.text import P

with open("/usr/lib/python3/dist-packages/statsmodels/datasets/spector/spector.csv") as f:
    header = [h.strip("'\"") for h in f.readline().split()][1:]
    rows = [[float(v) for v in line.split()[1:]] for line in f if line.strip()]
order = [header.index("GRADE")] + [i for i, h in enumerate(header) if h != "GRADE"]
header = [header[i] for i in order]
rows = [[row[i] for i in order] for row in rows]

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "spector"
sheet.append(header)
for row in rows:
    sheet.append(row)
book.save(sys.argv[1])

doc = OpenDocumentSpreadsheet()
table = Table(name="spector")
line = TableRow()
for h in header:
    cell = TableCell(valuetype="string")
    cell.addElement(P(text=h))
    line.addElement(cell)
table.addElement(line)
for row in rows:
    line = TableRow()
    for v in row:
        cell = TableCell(valuetype="float", value=repr(v))
        cell.addElement(P(text=repr(v)))
        line.addElement(cell)
    table.addElement(line)
doc.spreadsheet.addElement(table)
doc.save(sys.argv[2])
