#!/usr/bin/env python3
"""Reads an .xlsx workbook with nothing but zipfile and the XML parser, and prints it as JSON:
{"sheets": [{"name": ..., "formulas": n, "widths": {column: width}, "cells": [{"ref", "row", "col", "type", "value",
"format"}]}]}
type is "number", "text" or "date" (a number whose format shows a date); a date's value is
"yyyy-mm-dd hh:mm:ss.zzz"; format is the cell's number format code, or "" for General."""
import datetime
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "pr": "http://schemas.openxmlformats.org/package/2006/relationships"}
BUILTIN_FORMATS = {0: "", 14: "m/d/yyyy", 22: "m/d/yyyy h:mm"}


def text_of(element):
    return "".join(t.text or "" for t in element.iter("{%s}t" % NS["m"]))


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def to_date(serial):
    moment = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=serial)
    moment += datetime.timedelta(microseconds=500)  # round to the millisecond
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (moment.microsecond // 1000)


def main(path):
    z = zipfile.ZipFile(path)
    if z.testzip() is not None:
        raise SystemExit("corrupt member")
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        shared = [text_of(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS)]
    styles = ET.fromstring(z.read("xl/styles.xml"))
    custom = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.iter("{%s}numFmt" % NS["m"])}
    xfs = [int(xf.get("numFmtId", "0")) for xf in styles.find("m:cellXfs", NS).findall("m:xf", NS)]
    rels = {r.get("Id"): r.get("Target")
            for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).findall("pr:Relationship", NS)}
    sheets = []
    for sheet in ET.fromstring(z.read("xl/workbook.xml")).find("m:sheets", NS).findall("m:sheet", NS):
        target = rels[sheet.get("{%s}id" % NS["r"])]
        data = ET.fromstring(z.read("xl/" + target.lstrip("/").removeprefix("xl/")))
        widths = {}
        for col in data.iter("{%s}col" % NS["m"]):
            for n in range(int(col.get("min")), int(col.get("max")) + 1):
                widths[n - 1] = float(col.get("width"))
        cells = []
        formulas = 0
        for row in data.iter("{%s}row" % NS["m"]):
            for c in row.findall("m:c", NS):
                if c.find("m:f", NS) is not None:
                    formulas += 1
                kind = c.get("t", "n")
                fmt_id = xfs[int(c.get("s", "0"))]
                fmt = custom.get(fmt_id, BUILTIN_FORMATS.get(fmt_id, "#%d" % fmt_id))
                v = c.find("m:v", NS)
                if kind == "s":
                    cell_type, value = "text", shared[int(v.text)]
                elif kind == "inlineStr":
                    cell_type, value = "text", text_of(c.find("m:is", NS))
                elif kind == "str":
                    cell_type, value = "text", v.text or ""
                elif kind == "n" and v is not None:
                    number = float(v.text)
                    if "y" in fmt.lower():
                        cell_type, value = "date", to_date(number)
                    else:
                        cell_type, value = "number", number
                else:
                    continue  # a blank cell
                cells.append({"ref": c.get("r"), "row": int(re.search(r"\d+", c.get("r")).group(0)),
                              "col": column_index(c.get("r")), "type": cell_type, "value": value, "format": fmt})
        sheets.append({"name": sheet.get("name"), "formulas": formulas, "widths": widths, "cells": cells})
    print(json.dumps({"sheets": sheets}, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
