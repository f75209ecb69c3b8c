"""Tessel database files from Python, in process.

    import tessel

    with tessel.create("cities.tdb", [("City", tessel.TEXT, 30),
                                      ("Age", tessel.INTEGER)]) as table:
        table.append(City="Paris", Age=42)
    with tessel.open("cities.tdb") as table:
        for row in table:
            print(row.number, row["City"], row[2])
        for row in table.find("City", "STARTLIKE", "pa"):
            ...

A table is a sequence of rows: len(table), table[0] (the first record),
table[-1], iteration. A row is indexed by position or by field name; the
first field of every file is the 16-bit integer "Deleted". Values are int,
float (never rounded: 1.5 into an integer field or 0.12345 into currency
raises error 310 saying why; 2.0, 0.1 and 19.99 are stored as written),
decimal.Decimal (currency, four decimal places, exact),
datetime.datetime (dates, whole seconds, no time zone) and str (text that
code page 1252 holds exactly; other text is refused; spaces at either end are
not stored). Failures raise
tessel.Error with the object's error record.

tessel.bus has the same create and open on the server over the D-Bus session
bus; tessel.Tessel is the object itself, member by member.
"""

from ._errors import BusError, Error
from ._types import Field, FieldType
from ._tessel import Row, Table, Tessel, create, open  # noqa: A004

INTEGER = FieldType.INTEGER
LONG = FieldType.LONG
CURRENCY = FieldType.CURRENCY
SINGLE = FieldType.SINGLE
DOUBLE = FieldType.DOUBLE
DATE = FieldType.DATE
TEXT = FieldType.TEXT

__all__ = [
    "BusError", "Error", "Field", "FieldType", "Row", "Table", "Tessel",
    "create", "open",
    "INTEGER", "LONG", "CURRENCY", "SINGLE", "DOUBLE", "DATE", "TEXT",
]
