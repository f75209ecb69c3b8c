"""The two exceptions of the tessel package."""


class Error(Exception):
    """A failure the object reports, with its whole error record: number,
    source, description, helpfile and helpcontext. A value that a field
    refuses in append or update (or a name no field has) also names the
    field: `field`, as it was given; None otherwise. A row append_many
    refused is `row` (from 0), with a note saying what was appended."""

    number = 0
    source = ""
    description = ""
    helpfile = ""
    helpcontext = 0
    field = None
    row = None


class BusError(Exception):
    """A call on the bus that failed without an error record of the object:
    no bus, no server, or a class that is not registered. `name` is the
    D-Bus error name."""

    def __init__(self, name, message):
        super().__init__(message)
        self.name = name
        self.message = message
