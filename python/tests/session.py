#!/usr/bin/env python3
"""Every operation of the tessel package, printed one fact a line, so that
runs on the two backends can be compared line for line.

    session.py local|bus <folder>
"""

import datetime
import decimal
import os
import pathlib
import sys

import tessel
import tessel.bus


def main():
    backend = tessel if sys.argv[1] == "local" else tessel.bus
    folder = sys.argv[2]
    path = os.path.join(folder, "cities.tdb")
    out = []

    def attempt(what, f):
        try:
            f()
            out.append("%s: no error" % what)
        except tessel.Error as e:
            out.append("%s: tessel.Error %d %r from %s (%s, %d) %s" % (
                what, e.number, e.description, e.source, e.helpfile, e.helpcontext, e))
        except (TypeError, KeyError, IndexError) as e:
            out.append("%s: %s %s" % (what, type(e).__name__, e))

    fields = [("City", tessel.TEXT, 20), ("People", tessel.LONG), ("Budget", tessel.CURRENCY),
              ("Founded", tessel.DATE), ("Area", tessel.SINGLE), ("Rank", tessel.INTEGER),
              ("Density", tessel.DOUBLE)]
    with backend.create(path, fields) as table:
        out.append("fields %r" % (table.fields,))
        for city, people, budget, founded in [
                ("Paris", 2148000, decimal.Decimal("1234.5678"), datetime.datetime(1201, 6, 1, 12)),
                ("Zürich", 421000, decimal.Decimal("-0.0001"), datetime.date(1899, 12, 25)),
                ("Parma", 198000, 7, datetime.datetime(2020, 1, 2, 13, 45, 30, 600000)),
                ("Oslo", 709000, 19.99, datetime.datetime(9999, 12, 31, 23, 59, 59))]:
            out.append("appended %d" % table.append(City=city, People=people, Budget=budget,
                                                    Founded=founded, Area=105.4, Rank=len(city),
                                                    Density=people / 105.4))
    attempt("create again", lambda: backend.create(path, fields))

    with backend.open(pathlib.Path(path)) as table:
        out.append("path ends well %s" % table.path.endswith("/cities.tdb"))
        out.append("len %d" % len(table))
        for row in table:
            out.append("row %r" % (row,))
        out.append("first %r last %r" % (table[0]["City"], table[-1]["city"]))
        row = table[1]
        out.append("by position %r %r %r, number %d, len %d, keys %r, slice %r, equal %s" % (
            row[1], row[2], row[-1], row.number, len(row), row.keys(), row[1:3],
            row == tuple(row)))
        table.update(2, People=421878, City="Zürich-Stadt")
        out.append("read %r" % (table.read(2),))
        out.append("found %r" % [(r.number, r["City"]) for r in table.find("City", "STARTLIKE", "pa")])
        out.append("big %r" % [r.number for r in table.find("People", ">", 700000)])
        out.append("none %r" % list(table.find("City", "=", "Lyon")))
        matches = table.find("Founded", "<", datetime.datetime(1900, 1, 1))
        out.append("generator %r then %r" % (next(matches).number, [r.number for r in matches]))
        small, big = table.find("People", "<", 700000), table.find("People", ">", 400000)
        out.append("turns %r" % [(next(small).number, next(big).number) for _ in range(2)])
        matches = table.find("People", ">", 0)
        first, whole, second = next(matches).number, table[3].number, next(matches).number
        out.append("read between %r %r %r, then %r" % (first, whole, second, [r.number for r in matches]))
        out.append("changed between %r" % [table.update(r.number, Rank=r.number) or r.number
                                            for r in table.find("People", ">", 0)])
        attempt("unicode value", lambda: table.append(City="Łódź", People=1, Budget=1,
                                                      Founded=datetime.date(2000, 1, 1),
                                                      Area=1.0, Rank=1, Density=1.0))
        attempt("fraction", lambda: table.append(City="Lyon", People=1.5, Budget=1,
                                                 Founded=datetime.date(2000, 1, 1),
                                                 Area=1.0, Rank=1, Density=1.0))
        attempt("unicode find", lambda: list(table.find("City", "=", "日本")))
        attempt("unicode name", lambda: table.append(Stadt="x"))
        attempt("surrogate", lambda: table.append(City="\ud800"))
        attempt("too long", lambda: table.update(1, City="x" * 21))
        attempt("missing number", lambda: table.append(City="Lyon"))
        attempt("overflow", lambda: table.update(1, Rank=40000))
        attempt("overflow as text", lambda: table.update(1, People="2147483648"))
        attempt("year beyond the dates", lambda: table.update(1, Founded="1/1/10000"))
        attempt("bad name", lambda: table.update(1, Town="Lyon"))
        attempt("bad record", lambda: table.read(99))
        attempt("bad index", lambda: table[99])
        attempt("row key", lambda: table[0]["Town"])
        attempt("bad comparison", lambda: list(table.find("City", "ABOUT", "x")))
        attempt("truth value", lambda: table.update(1, Rank=True))
        attempt("time zone", lambda: table.update(1, Founded=datetime.datetime(
            2020, 1, 1, tzinfo=datetime.timezone.utc)))
        attempt("inexact decimal", lambda: table.update(1, Budget=decimal.Decimal("0.00001")))
        out.append("len %d" % len(table))
    attempt("after close", lambda: len(table))
    attempt("missing file", lambda: backend.open(os.path.join(folder, "missing.tdb")))
    attempt("unicode path", lambda: backend.open(os.path.join(folder, "日本.tdb")))
    out.append("no unicode file %s" % (not os.path.exists(os.path.join(folder, "日本.tdb"))))
    print("\n".join(out))


if __name__ == "__main__":
    main()
