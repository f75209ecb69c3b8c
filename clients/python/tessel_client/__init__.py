"""Client of the Tessel database server on the D-Bus session bus."""

from .client import BusError, CreateObject, CreateObjectOnBus, Tessel, TesselError
from .client import METHOD, PROPERTY_GET, PROPERTY_PUT, TYPED_ENTRIES
from .variant import Currency, Date, Empty, Int16, Int32, Null, Ref, Single

__all__ = [
    "BusError", "CreateObject", "CreateObjectOnBus", "Tessel", "TesselError",
    "METHOD", "PROPERTY_GET", "PROPERTY_PUT", "TYPED_ENTRIES",
    "Currency", "Date", "Empty", "Int16", "Int32", "Null", "Ref", "Single",
]
