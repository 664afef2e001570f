#!/usr/bin/python3
"""The append/read work of append_bench, done by python3-dbf, for comparison.

Appends RECORDS records to a new dBase III table of NAME C(30), CITY C(20),
AGE N(3), BORN D and NOTES M (a memo on every tenth record), then reads every
field back. Prints the seconds of each as one JSON line.
Usage: python_dbf_compare.py DIRECTORY [RECORDS]"""
import datetime
import json
import os
import sys
import time

import dbf

CITIES = ['Amsterdam', 'Bergen', 'Cork', 'Dresden', 'Evora', 'Fes', 'Graz']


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
    table = dbf.Table(path, 'NAME C(30); CITY C(20); AGE N(3,0); BORN D; NOTES M', dbf_type='db3')
    table.open(dbf.READ_WRITE)
    for i in range(count):
        notes = ('memo text %d ' % i) * 12 if i % 10 == 0 else ''
        born = datetime.date(1930 + i % 80, 1 + i % 12, 1 + i % 28)
        table.append(('Person number %d' % i, CITIES[i % 7], i % 100, born, notes))
    table.close()
    appended = time.perf_counter()
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    total = 0
    for record in table:
        total += record.age + len(record.notes) + len(record.name) + len(record.city)
        record.born
    table.close()
    done = time.perf_counter()
    print(json.dumps({'append': appended - started, 'read': done - appended, 'checksum': total}))


if __name__ == '__main__':
    main()
