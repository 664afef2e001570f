#!/usr/bin/python3
"""The table work of the storage engine side by side with other programs.

Reads the engine-level figures that bench/append_bench wrote (Google
Benchmark's JSON), times dbftool (create + append of JSON lines, dump as CSV,
dump with a filter, export into SQLite) and the other programs doing the same
work (Perl's XBase module appending, dbfread and python3-dbf reading, cat,
sqlite3's .import of the CSV dump), in alternating
rounds, and prints a table per size: our figure, the fastest other program's
and the ratio between them, and, with --baseline, the figure of the build it
names (measured the same way before) and the speed-up since.

Usage: compare_programs.py BUILD_DIR ENGINE_JSON [--sizes 100000,1000000]
       [--rounds N] [--baseline FILE] [--save FILE]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CITIES = ['Amsterdam', 'Bergen', 'Cork', 'Dresden', 'Evora', 'Fes', 'Graz']
FIELDS = ['NAME:C:30', 'CITY:C:20', 'AGE:N:3', 'BORN:D', 'NOTES:M']
FILTER = "AGE > 97 AND CITY = 'Graz'"


def json_lines(path, count):
    """The records of append_bench as JSON lines for dbftool append."""
    with open(path, 'w') as out:
        for i in range(count):
            row = {'NAME': 'Person number %d' % i, 'CITY': CITIES[i % 7], 'AGE': i % 100,
                   'BORN': '%04d-%02d-%02d' % (1930 + i % 80, 1 + i % 12, 1 + i % 28)}
            if i % 10 == 0:
                row['NOTES'] = ('memo text %d ' % i) * 12
            out.write(json.dumps(row) + '\n')


def timed(command, stdin=None):
    """Seconds the command took as a whole process; its output is dropped."""
    with open(stdin, 'rb') if stdin else open(os.devnull, 'rb') as source:
        started = time.perf_counter()
        done = subprocess.run(command, stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - started
    if done.returncode != 0:
        raise RuntimeError('%s failed: %s' % (' '.join(command), done.stderr.decode(errors='replace')))
    return elapsed


def have(module=None, perl=None):
    if module:
        return subprocess.run(['/usr/bin/python3', '-c', 'import ' + module], capture_output=True).returncode == 0
    return subprocess.run(['perl', '-M' + perl, '-e', '1'], capture_output=True).returncode == 0


def engine_figures(path):
    """Seconds per iteration of each benchmark, by name and size."""
    figures = {}
    if not path or not os.path.exists(path):
        return figures
    with open(path) as f:
        for b in json.load(f).get('benchmarks', []):
            name, _, rest = b['name'].partition('/')
            size = int(rest.split('/')[0])
            scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[b.get('time_unit', 'ns')]
            figures[(name, size)] = b['real_time'] * scale
    return figures


def measure(build, size, rounds, folder):
    """Every row's figure (seconds) for ours and the other programs."""
    tool = os.path.join(build, 'programs', 'dbftool', 'dbftool')
    lines = os.path.join(folder, 'people.jsonl')
    json_lines(lines, size)
    table = os.path.join(folder, 'people.dbf')
    peer_table = os.path.join(folder, 'peer.dbf')
    results = {}

    def export_sqlite():
        database = os.path.join(folder, 'export.db')
        if os.path.exists(database):
            os.remove(database)
        return timed([tool, 'export', table, '--sqlite', database])

    def sqlite_import():
        # sqlite3's own import of the CSV dump (made beforehand, not timed).
        csv = os.path.join(folder, 'people.csv')
        if not os.path.exists(csv):
            with open(csv, 'wb') as f:
                subprocess.run([tool, 'dump', table, '--format', 'csv'], stdout=f, check=True)
        database = os.path.join(folder, 'import.db')
        if os.path.exists(database):
            os.remove(database)
        return timed(['sqlite3', database, '.import --csv %s people' % csv])

    def ours_append():
        for ext in ('.dbf', '.dbt'):
            if os.path.exists(table[:-4] + ext):
                os.remove(table[:-4] + ext)
        started = time.perf_counter()
        timed([tool, 'create', table, '--level', '4'] + FIELDS)
        timed([tool, 'append', table], stdin=lines)
        return time.perf_counter() - started

    runs = {}

    def note(key, seconds):
        runs.setdefault(key, []).append(seconds)

    perl = have(perl='XBase')
    dbfread = have(module='dbfread')
    python_dbf = have(module='dbf') and size <= 100000
    # Alternating rounds: each program in turn, so that a slower spell of
    # the machine falls on all of them.
    for _ in range(rounds):
        note('dbftool append', ours_append())
        if perl:
            note('Perl XBase append', timed(['perl', os.path.join(HERE, 'peers', 'xbase_append.pl'), peer_table,
                                             str(size)]))
        note('dbftool dump csv', timed([tool, 'dump', table, '--format', 'csv']))
        if dbfread:
            note('dbfread read', timed(['/usr/bin/python3', os.path.join(HERE, 'peers', 'dbfread_read.py'), table]))
        note('dbftool filter', timed([tool, 'dump', table, '--filter', FILTER]))
        note('cat', timed(['cat', table, table[:-4] + '.dbt']))
        if shutil.which('sqlite3'):
            note('dbftool export sqlite', export_sqlite())
            note('sqlite3 .import csv', sqlite_import())
    if python_dbf:
        out = subprocess.run(['/usr/bin/python3', os.path.join(HERE, 'python_dbf_compare.py'), folder, str(size)],
                             capture_output=True, text=True, check=True).stdout
        figures = json.loads(out.strip().splitlines()[-1])
        note('python3-dbf append', figures['append'])
        note('python3-dbf read', figures['read'])
    for key, values in runs.items():
        results[key] = statistics.median(values)
    return results


ROWS = [
    # label, our engine benchmark or dbftool figure, the other programs' figures
    ('create + append, exclusive (engine)', ('engine', 'BM_CreateAppendExclusive'),
     ['Perl XBase append', 'python3-dbf append']),
    ('create + append, shared, one at a time (engine)', ('engine', 'BM_CreateAppendShared'),
     ['Perl XBase append', 'python3-dbf append']),
    ('create + append, shared, batches of 1,000 (engine)', ('engine', 'BM_CreateAppendSharedBatch'),
     ['Perl XBase append', 'python3-dbf append']),
    ('dbftool create + append (JSON lines)', ('tool', 'dbftool append'), ['Perl XBase append', 'python3-dbf append']),
    ('read every field and memo (engine)', ('engine', 'BM_ReadAll'), ['dbfread read', 'python3-dbf read']),
    ('dbftool dump --format csv', ('tool', 'dbftool dump csv'), ['dbfread read', 'python3-dbf read']),
    ('dbftool dump --filter (%s)' % FILTER, ('tool', 'dbftool filter'), []),
    ('dbftool export --sqlite', ('tool', 'dbftool export sqlite'), ['sqlite3 .import csv']),
    ('read the bytes of .dbf and .dbt (engine)', ('engine', 'BM_RawRead'), []),
    ('cat of .dbf and .dbt', ('tool', 'cat'), []),
]

# Before batch appends existed, a batch was appended one record at a time.
BEFORE_FALLBACK = {'BM_CreateAppendSharedBatch': 'BM_CreateAppendShared'}


def figure(source, engine, tools, size):
    kind, name = source
    if kind == 'engine':
        return engine.get((name, size))
    return tools.get(name)


def report(size, engine, tools, baseline):
    print('\n== %s records (seconds; ours, before, x faster than before; fastest other program, x faster than it)'
          % format(size, ','))
    print('%-52s %9s %9s %7s   %-22s %9s %7s' % ('work', 'ours', 'before', 'ratio', 'other program', 'other',
                                                'ratio'))
    before_all = baseline.get(str(size), {}) if baseline else {}
    saved = {}
    for label, source, others in ROWS:
        ours = figure(source, engine, tools, size)
        if ours is None:
            continue
        saved[source[1]] = ours
        before = before_all.get(source[1]) or before_all.get(BEFORE_FALLBACK.get(source[1], ''))
        peers = [(tools[o], o.rsplit(' ', 1)[0]) for o in others if o in tools]
        other = min(peers) if peers else None
        print('%-52s %9.3f %9s %7s   %-22s %9s %7s' % (
            label, ours, '%.3f' % before if before else '-', '%.1fx' % (before / ours) if before else '-',
            other[1] if other else '-', '%.3f' % other[0] if other else '-',
            '%.1fx' % (other[0] / ours) if other else '-'))
    filt = tools.get('dbftool filter')
    if filt:
        print('filter: %.2f million records/s through dbftool dump --filter' % (size / filt / 1e6))
    raw = engine.get(('BM_RawRead', size))
    read = engine.get(('BM_ReadAll', size))
    if raw and read:
        print('reading every field: %.1fx the time of reading the bytes' % (read / raw))
    return saved


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('engine_json')
    parser.add_argument('--sizes', default='100000,1000000')
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--baseline')
    parser.add_argument('--save')
    args = parser.parse_args()
    engine = engine_figures(args.engine_json)
    baseline = None
    if args.baseline and os.path.exists(args.baseline):
        with open(args.baseline) as f:
            baseline = json.load(f)
    saved = {}
    for size in [int(s) for s in args.sizes.split(',')]:
        folder = tempfile.mkdtemp(prefix='dbf_compare_')
        try:
            tools = measure(args.build, size, args.rounds if size <= 100000 else max(1, args.rounds - 1), folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        saved[str(size)] = report(size, engine, tools, baseline)
        saved[str(size)].update(tools)
    if args.save:
        with open(args.save, 'w') as f:
            json.dump(saved, f, indent=1, sort_keys=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
