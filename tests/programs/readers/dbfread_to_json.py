#!/usr/bin/python3
"""Prints every live record of a table, as dbfread reads it, as one JSON object a line.

Text is stripped of trailing blanks, dates are ISO texts, bytes are hex, empty values are null."""
import datetime
import decimal
import json
import sys

import dbfread


def plain(value):
    if value is None:
        return None
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    if isinstance(value, bool):
        return value
    if isinstance(value, decimal.Decimal):
        return str(value)
    if isinstance(value, (int, float)):
        return value
    if isinstance(value, (bytes, bytearray)):
        return value.hex()
    if isinstance(value, str):
        return value.rstrip(' \x00')
    return str(value)


def main():
    table = dbfread.DBF(sys.argv[1], load=False, char_decode_errors='replace', ignore_missing_memofile=True)
    for record in table:
        row = {name.upper(): plain(value) for name, value in record.items()}
        print(json.dumps(row, ensure_ascii=False, sort_keys=True, separators=(',', ':')))


if __name__ == '__main__':
    main()
