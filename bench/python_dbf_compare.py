#!/usr/bin/python3
"""The append/read workload of append_bench, done by python3-dbf, for comparison.

Appends RECORDS records to a new dBase III table with five fields (one memo,
filled on every tenth record), then reads them all back.
Usage: python_dbf_compare.py DIRECTORY [RECORDS]"""
import datetime
import os
import sys
import time

import dbf


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    path = os.path.join(folder, 'pybench.dbf')
    for ext in ('.dbf', '.dbt'):
        try:
            os.remove(path[:-4] + ext)
        except FileNotFoundError:
            pass
    started = time.perf_counter()
    table = dbf.Table(path, 'TITLE C(40); COUNT N(10,0); PRICE N(12,2); BORN D; NOTES M', dbf_type='db3')
    table.open(dbf.READ_WRITE)
    born = datetime.date(1990, 1, 1)
    for i in range(count):
        notes = ('memo text %d ' % i) * 20 if i % 10 == 0 else ''
        table.append(('title %d' % i, i, i * 0.25, born, notes))
    table.close()
    appended = time.perf_counter()
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    total = 0
    memo_bytes = 0
    for record in table:
        total += record.count
        memo_bytes += len(record.notes)
    table.close()
    done = time.perf_counter()
    print('python3-dbf: append %d records %.2f s, read back %.2f s (checksum %d, memo bytes %d)'
          % (count, appended - started, done - appended, total, memo_bytes))


if __name__ == '__main__':
    main()
