#!/usr/bin/python3
"""Reads every field and memo of a table with dbfread, as the engine-level read
of bench/append_bench.cpp does. Usage: dbfread_read.py FILE.dbf"""
import sys

import dbfread


def main():
    total = 0
    memo_bytes = 0
    for record in dbfread.DBF(sys.argv[1], load=False):
        total += record['AGE'] or 0
        notes = record['NOTES']
        memo_bytes += len(notes) if notes else 0
        record['NAME'], record['CITY'], record['BORN']
    print(total, memo_bytes)


if __name__ == '__main__':
    main()
