#!/usr/bin/python3
"""Prints every record of a table, as python3-dbf reads it, as one JSON object a line.

Text is stripped of trailing blanks, dates are YYYY-MM-DD, empty values are null."""
import datetime
import json
import sys

import dbf


def plain(value):
    if value is None:
        return None
    if isinstance(value, (datetime.datetime,)):
        return value.isoformat()
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return value
    if isinstance(value, bytes):
        value = value.decode('latin-1')
    if hasattr(value, 'rstrip'):
        text = str(value).rstrip(' \x00')
        return text
    if value in (dbf.Null, dbf.NullDate, dbf.NullDateTime):
        return None
    if value is dbf.Truth or value is dbf.Falsth:
        return bool(value)
    if value is dbf.Unknown:
        return None
    return str(value)


def main():
    table = dbf.Table(sys.argv[1])
    table.open(dbf.READ_ONLY)
    try:
        names = table.field_names
        for record in table:
            row = {}
            for name in names:
                try:
                    row[name.upper()] = plain(record[name])
                except Exception as error:  # a value the reader cannot decode
                    row[name.upper()] = "!error: %s" % error
            print(json.dumps(row, ensure_ascii=False, sort_keys=True, separators=(',', ':')))
    finally:
        table.close()


if __name__ == '__main__':
    main()
