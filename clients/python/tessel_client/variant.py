"""The variant on the wire, a struct (qv) of subtype tag and payload.

    tag  subtype         payload      Python value
    0    empty           byte 0       Empty
    1    null            byte 0       Null
    2    16-bit integer  n            int (or Int16 to send)
    3    32-bit integer  i            int (or Int32 to send)
    4    single          d            float (or Single to send)
    5    double          d            float
    6    currency        x, x 10,000  decimal.Decimal (or Currency to send)
    7    date            d, days from 30 December 1899   Date
    8    text            s, UTF-8     str
    11   truth value     b            bool
"""

import datetime
import decimal
import math

import dbus

_EPOCH = datetime.datetime(1899, 12, 30)
_DAY = datetime.timedelta(days=1)


class _Marker:
    def __init__(self, name):
        self._name = name

    def __repr__(self):
        return self._name


Empty = _Marker("Empty")
Null = _Marker("Null")


class Int16(int):
    """An int sent as a 16-bit integer."""


class Int32(int):
    """An int sent as a 32-bit integer."""


class Single(float):
    """A float sent as a single."""


class Currency(decimal.Decimal):
    """A decimal sent as currency (four decimal places kept)."""


class Date(float):
    """A date: days from 30 December 1899, the fraction the time of day. Before
    that day the fraction still counts forward from midnight: -5.25 is
    25 December 1899, 06:00."""

    @classmethod
    def from_datetime(cls, when):
        day = (when.date() - _EPOCH.date()).days
        fraction = (when - datetime.datetime.combine(when.date(), datetime.time())) / _DAY
        return cls(day - fraction if day < 0 else day + fraction)

    def to_datetime(self):
        """To the nearest second, as the date's text forms show it."""
        day = math.trunc(self)
        seconds = round(abs(self - day) * 86400)
        if seconds >= 86400:
            day, seconds = day + 1, seconds - 86400
        return _EPOCH + datetime.timedelta(days=day, seconds=seconds)

    def __repr__(self):
        return "Date(%s)" % self.to_datetime().isoformat()


class Ref:
    """A variable passed by reference: after the call it holds the server's
    final value of that parameter."""

    def __init__(self, value):
        self.value = value

    def __repr__(self):
        return "Ref(%r)" % (self.value,)


def wire_text(value):
    """A str as a bus string. A bus string cannot hold a zero character, nor
    a lone surrogate (it must be UTF-8): such a text is refused here, before
    anything is sent, rather than cut. Whether the server can store the rest
    is the server's to say (code page 1252, exactly or refused)."""
    if "\0" in value:
        raise ValueError("a text holding a zero character cannot cross the bus")
    value.encode("utf-8")  # UnicodeEncodeError for a lone surrogate
    return dbus.String(value)


def _tagged(value):
    """(tag, payload) of a Python value."""
    if value is Empty or value is None:
        return 0, dbus.Byte(0)
    if value is Null:
        return 1, dbus.Byte(0)
    if isinstance(value, bool):
        return 11, dbus.Boolean(value)
    if isinstance(value, Int16):
        return 2, dbus.Int16(value)
    if isinstance(value, Int32):
        return 3, dbus.Int32(value)
    if isinstance(value, int):
        if -32768 <= value <= 32767:
            return 2, dbus.Int16(value)
        if -2**31 <= value < 2**31:
            return 3, dbus.Int32(value)
        raise OverflowError("%d does not fit a 32-bit integer" % value)
    if isinstance(value, Single):
        return 4, dbus.Double(value)
    if isinstance(value, Date):
        return 7, dbus.Double(value)
    if isinstance(value, float):
        return 5, dbus.Double(value)
    if isinstance(value, decimal.Decimal):
        scaled = (value * 10000).to_integral_value(rounding=decimal.ROUND_HALF_EVEN)
        return 6, dbus.Int64(int(scaled))
    if isinstance(value, (datetime.datetime, datetime.date)):
        if not isinstance(value, datetime.datetime):
            value = datetime.datetime(value.year, value.month, value.day)
        return 7, dbus.Double(Date.from_datetime(value))
    if isinstance(value, str):
        return 8, wire_text(value)
    raise TypeError("no variant subtype for %r" % (value,))


def encode(value):
    tag, payload = _tagged(value)
    return dbus.Struct((dbus.UInt16(tag), payload), signature="qv")


_DECODERS = {
    0: lambda p: Empty,
    1: lambda p: Null,
    2: int,
    3: int,
    4: float,
    5: float,
    6: lambda p: decimal.Decimal(int(p)) / 10000,
    7: lambda p: Date(p),
    8: str,
    11: bool,
}


def decode(wire):
    tag, payload = int(wire[0]), wire[1]
    try:
        return _DECODERS[tag](payload)
    except KeyError:
        raise ValueError("variant tag %d is not one the server sends" % tag) from None
