"""The `tessel` class on the session bus: CreateObject, the typed proxy, the
late-bound invoke by name, and the errors."""

import os
import re

import dbus

from . import registry

try:
    from . import _members
except ImportError:  # a copy of the source folder, not the package the build lays out
    raise ImportError(
        "tessel_client's table of members (_members.py) is written while building the server: "
        "install the package from build/clients/python/tessel-client") from None
from .variant import Ref, decode, encode, wire_text

# Invoke's kinds, combinable as the late-bound interface allows.
METHOD = _members.METHOD
PROPERTY_GET = _members.PROPERTY_GET
PROPERTY_PUT = _members.PROPERTY_PUT

# No limit on how long a call may take (the bus's own infinity, in seconds):
# a find over the largest file the format allows runs far past any default.
NO_TIMEOUT = 0x7FFFFFFF / 1000.0
# The call timeout of new objects, in seconds; an object's `timeout` changes
# its own.
call_timeout = NO_TIMEOUT

_MEMBER_ERROR = re.compile(r"^%s(M?)(\d+)$" % re.escape(_members.MEMBER_ERROR_PREFIX))

# The typed entries in the member table's order: bus method, argument
# signature, reply signature, and which arguments are taken by reference
# (their final values follow the result in the reply). Written from the
# member table while building, as are the bus names.
TYPED_ENTRIES = _members.TYPED_ENTRIES


class TesselError(Exception):
    """An error raised by a member of the object: its whole record."""

    def __init__(self, number, source, description, help_file, help_context):
        super().__init__("%d: %s" % (number, description))
        self.number = number
        self.source = source
        self.description = description
        self.help_file = help_file
        self.help_context = help_context

    def record(self):
        return (self.number, self.source, self.description, self.help_file,
                self.help_context)


class BusError(Exception):
    """Any other failure: the bus, the server's absence, the late-bound
    interface refusing the arguments, or a class that is not registered."""

    def __init__(self, name, message):
        super().__init__(message)
        self.name = name
        self.message = message


def _split_signature(signature):
    """'ss(qv)' -> ['s', 's', '(qv)']"""
    parts, depth, current = [], 0, ""
    for c in signature:
        current += c
        depth += {"(": 1, ")": -1}.get(c, 0)
        if depth == 0:
            parts.append(current)
            current = ""
    return parts


_TO_WIRE = {
    "s": wire_text,
    "n": dbus.Int16,
    "i": dbus.Int32,
    "(qv)": encode,
}
_FROM_WIRE = {
    "s": str,
    "n": int,
    "i": int,
    "(qv)": decode,
}


# What the bus answers a call to a unique name no one owns any more.
_NO_OWNER = ("org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner")


def _absolute(path):
    if isinstance(path, str) and path and not os.path.isabs(path):
        return os.path.abspath(path)
    return path


def _as_bus_error(e):
    return BusError(e.get_dbus_name() or "org.freedesktop.DBus.Error.Failed",
                    e.get_dbus_message() or str(e))


def CreateObjectOnBus(bus_name, bus=None):
    """A new instance from the class factory of `bus_name`, which the bus
    starts when it is not running."""
    try:
        bus = bus or dbus.SessionBus()
        factory = bus.get_object(bus_name, _members.FACTORY_PATH, introspect=False)
        path = factory.CreateInstance(dbus_interface=_members.FACTORY_INTERFACE)
    except dbus.exceptions.DBusException as e:
        raise _as_bus_error(e) from None
    return Tessel(bus, bus_name, str(path))


def CreateObject(prog_id_or_class_id, bus=None):
    """A new instance of the class registered under a programmatic id or a
    class id (braces optional)."""
    prog_id = registry.find_prog_id(prog_id_or_class_id)
    if prog_id is None:
        raise BusError(_members.ERROR_NOT_REGISTERED,
                       "no class is registered as %s" % prog_id_or_class_id)
    return CreateObjectOnBus(prog_id, bus)


class Tessel:
    """One instance. Typed methods are named as the bus names them (the
    member's name, get_<Name> and put_<Name> for properties); the read-only
    properties are also Python properties. The instance is released by
    release(), at the end of a with block, or when the connection closes."""

    def __init__(self, bus, bus_name, path):
        self._bus = bus
        self._bus_name = bus_name
        self.path = path
        self._object = bus.get_object(bus_name, path, introspect=False)
        self._dispids = {}
        self.timeout = call_timeout

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()

    def _call(self, interface, method, signature, args):
        if self._object is None:
            raise BusError("org.freedesktop.DBus.Error.UnknownObject", "released")
        try:
            return self._object.get_dbus_method(method, interface)(
                *args, signature=signature, timeout=self.timeout)
        except dbus.exceptions.DBusException as e:
            name = e.get_dbus_name() or ""
            owner = self._object.bus_name
            if owner.startswith(":") and (name in _NO_OWNER or (
                    name == "org.freedesktop.DBus.Error.NoReply" and not self._bus.name_has_owner(owner))):
                # The server that made the instance is gone, and it with it
                # (a call it did not answer is asked about once more); a
                # unique name is never given again.
                raise BusError(_members.ERROR_SERVER_ENDED,
                               "the server that held this object (%s) has ended, and the "
                               "object with it; create a new object and open the file again"
                               % owner) from None
            match = _MEMBER_ERROR.match(name)
            if match is None:
                raise _as_bus_error(e) from None
            number = int(match.group(2)) * (-1 if match.group(1) else 1)
            record = self.GetErrorInfo()
            if record.number != number:  # the instance kept no record of it
                record = TesselError(number, "", e.get_dbus_message() or "", "", 0)
            raise record from None

    def _typed(self, method, args):
        entry = _ENTRIES[method]
        _, in_sig, out_sig, by_ref = entry
        kinds = _split_signature(in_sig)
        if len(args) != len(kinds):
            raise TypeError("%s takes %d arguments" % (method, len(kinds)))
        values = [a.value if isinstance(a, Ref) else a for a in args]
        paths = _members.PATH_ARGUMENTS.get(method.lower(), ())
        for index in paths:
            values[index] = _absolute(values[index])
        wire = [_TO_WIRE[k](v) for k, v in zip(kinds, values)]
        reply = self._call(_members.TYPED_INTERFACE, method, in_sig, wire)
        outs = _split_signature(out_sig)
        # One reply value comes alone (a struct too), several as a tuple.
        if len(outs) == 0:
            reply = ()
        elif len(outs) == 1:
            reply = (reply,)
        if len(reply) != len(outs):
            raise BusError(_members.ERROR_BAD_REPLY,
                           "%s replied with %d values" % (method, len(reply)))
        decoded = [_FROM_WIRE[k](v) for k, v in zip(outs, reply)]
        finals = decoded[len(decoded) - len(by_ref):]
        for index, final in zip(by_ref, finals):
            # The caller's path is left as given.
            if isinstance(args[index], Ref) and index not in paths:
                args[index].value = final
        return decoded[0] if len(outs) > len(by_ref) else None

    # The late-bound interface.
    def GetIDsOfNames(self, names):
        ids = self._call(_members.DISPATCH_INTERFACE, "GetIDsOfNames", "as",
                         [dbus.Array(names, signature="s")])
        return [int(i) for i in ids]

    def Invoke(self, dispid, flags, args):
        values = [a.value if isinstance(a, Ref) else a for a in args]
        result, finals = self._call(
            _members.DISPATCH_INTERFACE, "Invoke", "iqa(qv)",
            [dbus.Int32(dispid), dbus.UInt16(flags),
             dbus.Array([encode(v) for v in values], signature="(qv)")])
        for arg, final in zip(args, finals):
            if isinstance(arg, Ref):
                arg.value = decode(final)
        return decode(result)

    def invoke(self, name, flags, *args):
        """By member name; the id is looked up once and remembered."""
        key = name.lower()
        if key not in self._dispids:
            self._dispids[key] = self.GetIDsOfNames([name])[0]
        args = list(args)
        for index in _members.PATH_ARGUMENTS.get(key, ()):
            if index < len(args):
                given = args[index]
                # A Ref path is sent as a copy: the caller's text is left as given.
                plain = given.value if isinstance(given, Ref) else given
                args[index] = _absolute(plain)
        return self.Invoke(self._dispids[key], flags, args)

    def GetTypeInfoCount(self):
        return int(self._call(_members.DISPATCH_INTERFACE, "GetTypeInfoCount", "", []))

    def GetTypeInfo(self):
        return bytes(self._call(_members.DISPATCH_INTERFACE, "GetTypeInfo", "", []))

    def GetErrorInfo(self):
        """The record of the last error a member raised, as a TesselError."""
        number, source, description, help_file, help_context = self._call(
            _members.OBJECT_INTERFACE, "GetErrorInfo", "", [])
        return TesselError(int(number), str(source), str(description), str(help_file),
                           int(help_context))

    def release(self):
        if self._object is None:
            return
        try:
            self._call(_members.OBJECT_INTERFACE, "Release", "", [])
        except BusError as e:
            if e.name != _members.ERROR_SERVER_ENDED:  # else it ended with its server
                raise
        finally:
            self._object = None

    # The read-only properties, and Record, as Python properties.
    BOF = property(lambda self: self.get_BOF())
    EOF = property(lambda self: self.get_EOF())
    RecordCount = property(lambda self: self.get_RecordCount())
    NoMatch = property(lambda self: self.get_NoMatch())
    Record = property(lambda self: self.get_Record(), lambda self, n: self.put_Record(n))


_ENTRIES = {entry[0]: entry for entry in TYPED_ENTRIES}


_KINDS = {"s": "str", "n": "16-bit int", "i": "32-bit int", "(qv)": "value"}


def _make_typed(method):
    _, in_sig, out_sig, by_ref = _ENTRIES[method]
    outs = _split_signature(out_sig)
    result = outs[:len(outs) - len(by_ref)]  # the finals of by-reference arguments follow

    def call(self, *args):
        return self._typed(method, args)
    call.__name__ = method
    doc = "%s(%s) -> %s: the member %s of the object on the server." % (
        method, ", ".join(_KINDS[k] for k in _split_signature(in_sig)),
        ", ".join(_KINDS[k] for k in result) or "None", method.split("_")[-1])
    if by_ref:
        doc += (" %s %s taken by reference: pass a Ref to receive the server's final value." % (
            ("Arguments " if len(by_ref) > 1 else "Argument ") + ", ".join(str(i + 1) for i in by_ref),
            "are" if len(by_ref) > 1 else "is"))
    call.__doc__ = doc + " Its help string is in the server's type library (tessel typelib)."
    return call


for _entry in TYPED_ENTRIES:
    setattr(Tessel, _entry[0], _make_typed(_entry[0]))
del _entry
