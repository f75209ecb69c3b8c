#!/usr/bin/env python3
"""Tessel's Python module beside Python's sqlite3 module, in one run: the
same rows of three fields appended (sqlite3: executemany in one
transaction), read back, all of them, and found: the rows of one city (one
in seven) by the table's find and by a WHERE on the same column. Prints
each rate and the ratio against its aim.

    python3 bench/python_table_bench.py [records]   (default 1,000,000)
    python3 bench/python_table_bench.py --memory [records]   (default 1,000,000)

with the built package on PYTHONPATH (build/python).

--memory appends rows of the same shape from a generator, `records` of
them and ten times as many, each in a fresh process, by append_many and by
sqlite3's executemany in one transaction, and prints each one's peak
resident memory; the aim is that ten times the rows take at most 1.10 times
the memory.
"""

import os
import sqlite3
import subprocess
import sys
import tempfile
import time

import tessel

AIM = 0.7
MEMORY_AIM = 1.10


def rows(n):
    cities = ["Paris", "Zürich", "Oslo", "Berlin", "Parma", "København", "Lyon"]
    return [(cities[i % len(cities)], i, i * 0.25) for i in range(n)]


def best_of(runs, f):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        f()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


# One process's work for --memory: `rows` generated rows appended to a new
# file in `folder`, then its peak resident memory in KiB on standard output.
CHILD = r"""
import os, resource, sqlite3, sys
import tessel
which, rows, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
cities = ["Paris", "Zürich", "Oslo", "Berlin", "Parma", "København", "Lyon"]
if which == "tessel":
    fields = [("City", tessel.TEXT, 12), ("Number", tessel.LONG), ("Score", tessel.DOUBLE)]
    with tessel.create(os.path.join(folder, "rows.tdb"), fields, overwrite=True) as table:
        table.append_many({"City": cities[i % 7], "Number": i, "Score": i * 0.25} for i in range(rows))
        assert len(table) == rows
else:
    path = os.path.join(folder, "peer.sqlite")
    if os.path.exists(path):
        os.remove(path)
    con = sqlite3.connect(path)
    con.execute("create table t (City text, Number integer, Score real)")
    with con:
        con.executemany("insert into t values (?, ?, ?)",
                        ((cities[i % 7], i, i * 0.25) for i in range(rows)))
    con.close()
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def memory(n):
    folder = tempfile.mkdtemp(prefix="tessel-bench-")
    print("load average %.2f; rows of 3 fields from a generator, peak resident KiB" % os.getloadavg()[0])
    failed = False
    try:
        for which in ("tessel", "sqlite3"):
            peaks = []
            for rows in (n, 10 * n):
                out = subprocess.run([sys.executable, "-c", CHILD, which, str(rows), folder],
                                     check=True, capture_output=True, text=True).stdout
                peaks.append(int(out.split()[-1]))
            ratio = peaks[1] / peaks[0]
            ok = ratio <= MEMORY_AIM
            failed = failed or (which == "tessel" and not ok)
            print("%-8s %9d rows %9d KiB  %9d rows %9d KiB  ratio %.3f (aim <= %.2f) %s"
                  % (which, n, peaks[0], 10 * n, peaks[1], ratio, MEMORY_AIM,
                     ("met" if ok else "NOT MET") if which == "tessel" else "peer"))
    finally:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    return 1 if failed else 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--memory":
        return memory(int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000)
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    data = rows(n)
    folder = tempfile.mkdtemp(prefix="tessel-bench-")
    sqlite_path = os.path.join(folder, "peer.sqlite")
    tessel_path = os.path.join(folder, "rows.tdb")
    fields = [("City", tessel.TEXT, 12), ("Number", tessel.LONG), ("Score", tessel.DOUBLE)]
    dicts = [{"City": c, "Number": k, "Score": s} for c, k, s in data]

    def sqlite_append():
        if os.path.exists(sqlite_path):
            os.remove(sqlite_path)
        con = sqlite3.connect(sqlite_path)
        con.execute("create table t (City text, Number integer, Score real)")
        with con:
            con.executemany("insert into t values (?, ?, ?)", data)
        con.close()

    def tessel_append():
        with tessel.create(tessel_path, fields, overwrite=True) as table:
            table.append_many(dicts)

    def sqlite_read():
        con = sqlite3.connect(sqlite_path)
        count = 0
        for _ in con.execute("select City, Number, Score from t"):
            count += 1
        con.close()
        assert count == n, count

    def tessel_read():
        count = 0
        with tessel.open(tessel_path) as table:
            for _ in table:
                count += 1
        assert count == n, count

    matches = sum(1 for c, _, _ in data if c == "Zürich")

    def sqlite_find():
        con = sqlite3.connect(sqlite_path)
        count = 0
        for _ in con.execute("select City, Number, Score from t where City = ?", ("Zürich",)):
            count += 1
        con.close()
        assert count == matches, count

    def tessel_find():
        count = 0
        with tessel.open(tessel_path) as table:
            for _ in table.find("City", "=", "Zürich"):
                count += 1
        assert count == matches, count

    results = [
        ("append", best_of(3, tessel_append), best_of(3, sqlite_append)),
        ("iterate", best_of(3, tessel_read), best_of(3, sqlite_read)),
        ("find", best_of(3, tessel_find), best_of(3, sqlite_find)),
    ]
    print("load average %.2f; %d records of 3 fields" % (os.getloadavg()[0], n))
    failed = False
    for what, mine, peer in results:
        ratio = peer / mine  # our rate over the peer's
        ok = ratio >= AIM
        failed = failed or not ok
        print("%-8s tessel %9.0f records/s  sqlite3 %9.0f rows/s  ratio %.2f (aim >= %.1f) %s"
              % (what, n / mine, n / peer, ratio, AIM, "ok" if ok else "BELOW AIM"))
    for p in (sqlite_path, tessel_path):
        os.remove(p)
    os.rmdir(folder)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
