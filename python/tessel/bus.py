"""The same tables on the server: each table is an instance of the tessel
class on the D-Bus session bus, which the bus starts when none runs.

    import tessel.bus
    with tessel.bus.open("/data/cities.tdb") as table:
        for row in table: ...

Everything else is as in process (tessel.create and tessel.open): the same
Table and Row, the same values, the same tessel.Error; a failure of the bus
itself raises tessel.BusError. A relative path is taken from this process's
working folder. A table lives in the server that opened it: when that
server ends (killed, crashed), its calls raise tessel.BusError named
TesselServer16.Client.ServerEnded, and close() does nothing more; open the
file again.
"""

from . import _tessel

# The class the tables are made of: "TesselServer16.tessel", its programmatic
# identifier.
DEFAULT_CLASS = _tessel.DEFAULT_CLASS


def create(path, fields, overwrite=False, class_id=DEFAULT_CLASS):
    """Creates the file with the Deleted field and then `fields` (each
    (name, type) or (name, type, length)), and opens it."""
    return _tessel.bus_create(path, fields, overwrite, class_id)


def open(path, class_id=DEFAULT_CLASS):  # noqa: A001
    """Opens an existing file."""
    return _tessel.bus_open(path, class_id)


__all__ = ["create", "open", "DEFAULT_CLASS"]
