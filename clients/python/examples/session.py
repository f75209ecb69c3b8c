#!/usr/bin/env python3
"""A whole client session: define a table of cities, create and open its
database, add records, move through them, find some, and print what a client
sees. The server must be registered on the session bus (tssl16 -RegServer).

    python3 examples/session.py [database file]
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from tessel_client import (METHOD, PROPERTY_GET, CreateObject, Ref,  # noqa: E402
                           TesselError)

CITIES = [("Paris", 2148000), ("Berlin", 3645000), ("Parma", 198000), ("Oslo", 709000)]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(tempfile.mkdtemp(), "cities.tdb")
    with CreateObject("TesselServer16.tessel") as db:
        db.StartCreate()
        db.AddField("City", 10, 20)
        size = Ref(8)
        db.AddField("People", 4, size)  # a 32-bit integer field: its length becomes 0
        print("defined City (text, 20) and People (32-bit integer, length %d)" % size.value)
        db.CreateDataBase(path, 1)
        db.OpenDataBase(path)
        print("opened %s with %d fields" % (db.DatabaseName(), db.FieldCount()))
        for index in range(1, db.FieldCount() + 1):
            print("  field %d: %s type %d length %d" % (
                index, db.FieldName(index).rstrip(), db.FieldType(index),
                db.FieldLength(index)))

        for city, people in CITIES:
            db.AddNew()
            db.put_Field("City", city)
            db.put_Field("People", people)
            db.Update()
        print("added %d records" % db.RecordCount)

        db.MoveFirst()
        while True:
            print("  record %d: %s, %d people" % (
                db.Record, db.get_Field("City").rstrip(), db.get_Field("People")))
            if db.Record == db.RecordCount:
                break
            db.MoveNext()

        db.FindFirst("City", "STARTLIKE", "Par")
        while not db.NoMatch:
            print("found %s at record %d" % (db.get_Field("City").rstrip(), db.Record))
            db.FindNext()

        db.FindLast("People", ">", 1000000)
        print("last city of more than a million: %s" % db.get_Field("City").rstrip())

        # The same question late-bound, by name.
        print("late-bound: %d records, field 2 is %s" % (
            db.invoke("RecordCount", PROPERTY_GET),
            db.invoke("FieldName", METHOD, 2).rstrip()))

        db.CloseDataBase()
        try:
            db.DatabaseName()
        except TesselError as e:
            print("after closing: error %d %r from %s (help %s, context %d)" % (
                e.number, e.description, e.source, e.help_file, e.help_context))


if __name__ == "__main__":
    main()
