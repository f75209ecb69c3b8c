"""Field types and field definitions."""

import enum
import typing


class FieldType(enum.IntEnum):
    """The kinds of field; the values are the type codes in the file."""

    INTEGER = 3   # 16-bit integer
    LONG = 4      # 32-bit integer
    CURRENCY = 5  # decimal.Decimal with four decimal places
    SINGLE = 6    # float, single precision
    DOUBLE = 7    # float
    DATE = 8      # datetime.datetime, whole seconds
    TEXT = 10     # str of at most `length` code page 1252 characters


class Field(typing.NamedTuple):
    """One field: its name (without the file's padding), type and, for text,
    its width."""

    name: str
    type: FieldType
    length: int = 0
