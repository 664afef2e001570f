#!/usr/bin/python3
"""The table work of the storage engine side by side with other programs.

Reads the engine-level figures that bench/append_bench wrote (Google
Benchmark's JSON), times dbftool (create + append of JSON lines, dump as CSV,
dump with a filter, export into SQLite) and the other programs doing the same
work (Perl's XBase module appending, dbfread and python3-dbf reading, cat,
sqlite3's .import of the CSV dump, and the sqlite3 program inserting,
indexing, filtering and writing CSV on the same rows), in alternating
rounds, and prints a table per size: our figure, the fastest other program's
and the ratio between them, and, with --baseline, the figure of the build it
names (measured the same way before) and the speed-up since. With --against,
another build's dbftool (or a dbftool program given by its path) does the
same work in the same rounds, read from the same files, and gets a column of
its own. Whole processes are compared with whole processes, by the CPU time
they used (user + system: the machine may be shared; --clock wall for the
time that passed); engine figures (in-process, from the benchmark programs'
JSON, their CPU time) with SQLite's through its C API (sqlite_peer_bench,
given with --peer-json).

Usage: compare_programs.py BUILD_DIR ENGINE_JSON [--sizes 100000,1000000]
       [--rounds N] [--baseline FILE] [--save FILE] [--against BUILD_OR_TOOL]
       [--clock cpu|wall] [--index-json FILE] [--peer-json FILE]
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
SQL_FILTER = "SELECT * FROM people WHERE AGE > 97 AND CITY = 'Graz'"
# A prefix: dBase's "=" with a trailing star, SQLite's case-sensitive GLOB.
PREFIX_FILTER = "AGE > 50 AND CITY = 'Ber*'"
SQL_PREFIX_FILTER = "SELECT * FROM people WHERE AGE > 50 AND CITY GLOB 'Ber*'"
CLOCK = {'kind': 'cpu'}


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
    """Seconds the command took as a whole process (CPU time, user + system,
    or the time that passed with --clock wall); its output is dropped."""
    with open(stdin, 'rb') if stdin else open(os.devnull, 'rb') as source, \
            tempfile.TemporaryFile() as errors:
        started = time.perf_counter()
        child = subprocess.Popen(command, stdin=source, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - started
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            errors.seek(0)
            raise RuntimeError('%s failed: %s' % (' '.join(command), errors.read().decode(errors='replace')))
    return usage.ru_utime + usage.ru_stime if CLOCK['kind'] == 'cpu' else elapsed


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
            head = rest.split('/')[0]
            size = int(head) if head.isdigit() else 0
            scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[b.get('time_unit', 'ns')]
            figures[(name, size)] = b['cpu_time' if CLOCK['kind'] == 'cpu' else 'real_time'] * scale
    return figures


def tool_path(build):
    """A build folder's dbftool, or a dbftool program named by its path."""
    return build if os.path.isfile(build) else os.path.join(build, 'programs', 'dbftool', 'dbftool')


def measure(build, size, rounds, folder, against=None):
    """Every row's figure (seconds) for ours and the other programs; with
    against, that dbftool's figures under 'against: ' + the row's name."""
    tool = tool_path(build)
    lines = os.path.join(folder, 'people.jsonl')
    json_lines(lines, size)
    table = os.path.join(folder, 'people.dbf')
    peer_table = os.path.join(folder, 'peer.dbf')
    results = {}

    def export_sqlite(tool=tool):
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

    def sqlite_database():
        """The rows in SQLite (sqlite3's .import of the CSV dump into a table
        with the columns' types, so that AGE compares as a number), made
        once, not timed."""
        database = os.path.join(folder, 'peer.db')
        if not os.path.exists(database):
            sqlite_import()
            subprocess.run(['sqlite3', database,
                            'CREATE TABLE people(NAME TEXT, CITY TEXT, AGE INTEGER, BORN TEXT, NOTES TEXT)',
                            '.import --csv --skip 1 %s people' % os.path.join(folder, 'people.csv')], check=True)
        return database

    def sqlite_inserts():
        """The rows as one transaction of INSERT statements for the sqlite3 program."""
        script = os.path.join(folder, 'inserts.sql')
        if not os.path.exists(script):
            with open(lines) as source, open(script, 'w') as out:
                out.write('CREATE TABLE people(NAME TEXT, CITY TEXT, AGE INTEGER, BORN TEXT, NOTES TEXT);\nBEGIN;\n')
                for line in source:
                    row = json.loads(line)
                    values = [row.get(k) for k in ('NAME', 'CITY', 'AGE', 'BORN', 'NOTES')]
                    out.write('INSERT INTO people VALUES(%s);\n' % ','.join(
                        'NULL' if v is None else str(v) if isinstance(v, int) else "'%s'" % v.replace("'", "''")
                        for v in values))
                out.write('COMMIT;\n')
        return script

    def sqlite_insert():
        database = os.path.join(folder, 'insert.db')
        if os.path.exists(database):
            os.remove(database)
        return timed(['sqlite3', database], stdin=sqlite_inserts())

    def sqlite_index():
        database = sqlite_database()
        subprocess.run(['sqlite3', database, 'DROP INDEX IF EXISTS name_index'], check=True)
        return timed(['sqlite3', database, 'CREATE INDEX name_index ON people(NAME)'])

    def ours_index(tool=tool):
        # A copy of the table without its production index, made untimed.
        work = os.path.join(folder, 'indexed.dbf')
        for ext in ('.dbf', '.dbt', '.mdx'):
            if os.path.exists(work[:-4] + ext):
                os.remove(work[:-4] + ext)
        shutil.copy(table, work)
        shutil.copy(table[:-4] + '.dbt', work[:-4] + '.dbt')
        return timed([tool, 'index', 'create', work, 'NAME', 'NAME'])

    def ours_append(tool=tool, target=table):
        for ext in ('.dbf', '.dbt'):
            if os.path.exists(target[:-4] + ext):
                os.remove(target[:-4] + ext)
        return timed([tool, 'create', target, '--level', '4'] + FIELDS) + timed([tool, 'append', target], stdin=lines)

    # A name from the middle of the table.
    seek_name = 'Person number %d' % (size // 2)

    def dbftool_rows(tool, prefix=''):
        """The reading rows of a dbftool, all on the same table."""
        note(prefix + 'dbftool dump csv', timed([tool, 'dump', table, '--format', 'csv']))
        note(prefix + 'dbftool filter', timed([tool, 'dump', table, '--filter', FILTER]))
        note(prefix + 'dbftool filter prefix', timed([tool, 'dump', table, '--filter', PREFIX_FILTER]))
        note(prefix + 'dbftool index create', ours_index(tool))
        note(prefix + 'dbftool seek', timed([tool, 'seek', os.path.join(folder, 'indexed.dbf'), 'NAME', seek_name]))

    runs = {}

    def note(key, seconds):
        runs.setdefault(key, []).append(seconds)

    perl = have(perl='XBase')
    dbfread = have(module='dbfread')
    python_dbf = have(module='dbf') and size <= 100000
    # Alternating rounds: each program in turn, so that a slower spell of
    # the machine falls on all of them.
    against_tool = tool_path(against) if against else None
    for _ in range(rounds):
        note('dbftool append', ours_append())
        if against_tool:
            note('against: dbftool append', ours_append(against_tool, os.path.join(folder, 'against.dbf')))
        if perl:
            note('Perl XBase append', timed(['perl', os.path.join(HERE, 'peers', 'xbase_append.pl'), peer_table,
                                             str(size)]))
        dbftool_rows(tool)
        if against_tool:
            dbftool_rows(against_tool, 'against: ')
        if dbfread:
            note('dbfread read', timed(['/usr/bin/python3', os.path.join(HERE, 'peers', 'dbfread_read.py'), table]))
        note('cat', timed(['cat', table, table[:-4] + '.dbt']))
        if shutil.which('sqlite3'):
            note('dbftool export sqlite', export_sqlite())
            if against_tool:
                note('against: dbftool export sqlite', export_sqlite(against_tool))
            note('sqlite3 .import csv', sqlite_import())
            note('sqlite3 insert', sqlite_insert())
            note('sqlite3 create index', sqlite_index())
            note('sqlite3 filter', timed(['sqlite3', '-csv', sqlite_database(), SQL_FILTER]))
            note('sqlite3 filter prefix', timed(['sqlite3', '-csv', sqlite_database(), SQL_PREFIX_FILTER]))
            note('sqlite3 csv', timed(['sqlite3', '-csv', '-header', sqlite_database(), 'SELECT * FROM people']))
            note('sqlite3 seek', timed(['sqlite3', '-csv', sqlite_database(),
                                        "SELECT * FROM people WHERE NAME = '%s'" % seek_name]))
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
    ('dbftool create + append (JSON lines)', ('tool', 'dbftool append'),
     ['Perl XBase append', 'python3-dbf append', 'sqlite3 insert']),
    ('read every field and memo (engine)', ('engine', 'BM_ReadAll'), ['dbfread read', 'python3-dbf read']),
    ('dbftool dump --format csv', ('tool', 'dbftool dump csv'), ['dbfread read', 'python3-dbf read', 'sqlite3 csv']),
    ('dbftool dump --filter (%s)' % FILTER, ('tool', 'dbftool filter'), ['sqlite3 filter']),
    ('dbftool dump --filter (%s)' % PREFIX_FILTER, ('tool', 'dbftool filter prefix'), ['sqlite3 filter prefix']),
    ('dbftool index create NAME', ('tool', 'dbftool index create'), ['sqlite3 create index']),
    ('dbftool seek of one NAME (the index made above)', ('tool', 'dbftool seek'), ['sqlite3 seek']),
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
    against = any(k.startswith('against: ') for k in tools)
    print('\n== %s records (%s seconds; ours, before, x faster than before; fastest other program, x faster than it%s)'
          % (format(size, ','), 'CPU' if CLOCK['kind'] == 'cpu' else 'wall',
             '; the --against build, x faster than it' if against else ''))
    print('%-52s %9s %9s %9s   %-22s %9s %9s%s' % ('work', 'ours', 'before', 'x before', 'other program', 'other',
                                                  'x other', '%10s %10s' % ('against', 'x against') if against else ''))
    before_all = baseline.get(str(size), {}) if baseline else {}
    saved = {}
    for label, source, others in ROWS:
        ours = figure(source, engine, tools, size)
        if ours is None:
            continue
        saved[source[1]] = ours
        before = before_all.get(source[1]) or before_all.get(BEFORE_FALLBACK.get(source[1], ''))
        peers = [(tools[o], o if o.startswith('sqlite3') else o.rsplit(' ', 1)[0]) for o in others if o in tools]
        other = min(peers) if peers else None
        theirs = tools.get('against: ' + source[1]) if source[0] == 'tool' else None
        print('%-52s %9.3f %9s %9s   %-22s %9s %9s%s' % (
            label, ours, '%.3f' % before if before else '-', '%.1fx' % (before / ours) if before else '-',
            other[1] if other else '-', '%.3f' % other[0] if other else '-',
            '%.2fx' % (other[0] / ours) if other else '-',
            ('%10s %10s' % ('%.3f' % theirs, '%.2fx' % (theirs / ours)) if theirs else '%10s %10s' % ('-', '-'))
            if against else ''))
    filt = tools.get('dbftool filter')
    if filt:
        print('filter: %.2f million records/s through dbftool dump --filter' % (size / filt / 1e6))
    raw = engine.get(('BM_RawRead', size))
    read = engine.get(('BM_ReadAll', size))
    if raw and read:
        print('reading every field: %.1fx the time of reading the bytes' % (read / raw))
    csv, cat = tools.get('dbftool dump csv'), tools.get('cat')
    if csv and cat:
        print('dump --format csv: %.1fx the time of cat of the .dbf and .dbt' % (csv / cat))
    if csv and read:
        print('dump --format csv: %.2fx the time of the engine reading every field (in-process)' % (csv / read))
    return saved


# In-process work beside SQLite's through its C API (1,000,000 rows each):
# label, the engine's benchmark, SQLite's.
PEER_ROWS = [
    ('build a NAME tag, byte-wise (engine)', 'BM_BuildTagBytewise', 'BM_SqliteCreateIndex'),
    ('build a NAME tag, Western European collation (engine)', 'BM_BuildTagWesternEuropean', 'BM_SqliteCreateIndex'),
    ('seek a NAME, byte-wise (engine)', 'BM_SeekBytewise', 'BM_SqliteSeek'),
    ('append 100,000 records, batches (engine)', 'BM_AppendBatchExclusiveNoIndex', 'BM_SqliteInsert'),
    ('read every field and memo of 1,000,000 (engine)', ('BM_ReadAll', 1000000), 'BM_SqliteReadAll'),
]


def peer_report(index, peer, engine=None):
    """The engine's in-process figures beside SQLite's in-process ones (the
    table benchmarks' from engine, the index benchmarks' from index)."""
    def first(figures, name):
        if isinstance(name, tuple):
            return (engine or {}).get(name)
        for (n, _), value in figures.items():
            if n == name:
                return value
        return None
    rows = [(label, first(index, ours), first(peer, theirs)) for label, ours, theirs in PEER_ROWS]
    rows = [r for r in rows if r[1] is not None and r[2] is not None]
    if not rows:
        return
    print('\n== in-process, beside SQLite through its C API (%s seconds; x SQLite: its time over ours)'
          % ('CPU' if CLOCK['kind'] == 'cpu' else 'wall'))
    print('%-56s %12s %12s %9s' % ('work', 'ours', 'SQLite', 'x SQLite'))
    for label, ours, theirs in rows:
        print('%-56s %12.6f %12.6f %8.2fx' % (label, ours, theirs, theirs / ours))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('engine_json')
    parser.add_argument('--sizes', default='100000,1000000')
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--baseline')
    parser.add_argument('--save')
    parser.add_argument('--index-json')
    parser.add_argument('--peer-json')
    parser.add_argument('--against')
    parser.add_argument('--clock', choices=['cpu', 'wall'], default='cpu')
    args = parser.parse_args()
    CLOCK['kind'] = args.clock
    engine = engine_figures(args.engine_json)
    peer_report(engine_figures(args.index_json), engine_figures(args.peer_json), engine)
    baseline = None
    if args.baseline and os.path.exists(args.baseline):
        with open(args.baseline) as f:
            baseline = json.load(f)
    saved = {}
    for size in [int(s) for s in args.sizes.split(',')]:
        folder = tempfile.mkdtemp(prefix='dbf_compare_')
        try:
            tools = measure(args.build, size, args.rounds if size <= 100000 else max(1, args.rounds - 1), folder,
                            args.against)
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
