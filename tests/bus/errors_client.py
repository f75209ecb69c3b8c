#!/usr/bin/python3
"""Drives the server on the bus at argv[1] with python3-dbus into each error
case and prints one line per case, tab-separated:

    case  error-name  error-message  number  source  description  helpFile  helpContext

The last five are what GetErrorInfo() returns afterwards ("-" when the case
is a refusal that has no record). Database files go under argv[2]."""
import os
import sys

import dbus

BUS_NAME = "TesselServer16.tessel"
TYPED = "TesselServer16._tessel"
DISPATCH = "TesselServer16.Dispatch"
OBJECT = "TesselServer16.Object"

conn = dbus.bus.BusConnection(sys.argv[1])
other = dbus.bus.BusConnection(sys.argv[1])
folder = sys.argv[2]


def variant(tag, value):
    return dbus.Struct((dbus.UInt16(tag), value), signature="qv", variant_level=0)


def text(s):
    return variant(8, dbus.String(s, variant_level=1))


def i2(n):
    return variant(2, dbus.Int16(n, variant_level=1))


def new_instance():
    # A proxy binds to the unique name of the server it first reached; each
    # Release of a last instance ends that server, so each case asks the
    # well-known name afresh.
    factory = conn.get_object(BUS_NAME, "/TesselServer16/tessel")
    path = factory.CreateInstance(dbus_interface="TesselServer16.ClassFactory")
    return conn.get_object(BUS_NAME, path), path


def typed(obj):
    return dbus.Interface(obj, TYPED)


def make_database(obj, name):
    t = typed(obj)
    t.StartCreate()
    t.AddField("City", dbus.Int16(10), dbus.Int16(20))
    t.AddField("Age", dbus.Int16(3), dbus.Int16(0))
    path = os.path.join(folder, name)
    t.CreateDataBase(path, dbus.Int16(1))
    return path


def opened(obj, name):
    path = make_database(obj, name)
    typed(obj).OpenDataBase(path)
    return typed(obj)


def case_new_typed(obj):
    typed(obj).DatabaseName()


def case_new_invoke(obj):
    dbus.Interface(obj, DISPATCH).Invoke(dbus.Int32(0x60030088), dbus.UInt16(1),
                                         dbus.Array([], signature="(qv)"))


def case_invoke_field_index(obj):
    t = opened(obj, "inv300.tdb")
    dbus.Interface(obj, DISPATCH).Invoke(dbus.Int32(0x6003005C), dbus.UInt16(1),
                                         dbus.Array([i2(99)], signature="(qv)"))


def case_name_too_long(obj):
    typed(obj).StartCreate()
    typed(obj).AddField("A" * 26, dbus.Int16(10), dbus.Int16(5))


def case_numeric_name(obj):
    typed(obj).StartCreate()
    typed(obj).AddField("123", dbus.Int16(3), dbus.Int16(0))


def case_bad_type(obj):
    typed(obj).StartCreate()
    typed(obj).AddField("Name", dbus.Int16(99), dbus.Int16(0))


def case_bad_size(obj):
    typed(obj).StartCreate()
    typed(obj).AddField("Name", dbus.Int16(10), dbus.Int16(0))


def case_bad_database_name(obj):
    t = typed(obj)
    t.StartCreate()
    t.AddField("City", dbus.Int16(10), dbus.Int16(20))
    t.CreateDataBase(os.path.join(folder, "no", "such", "folder", "x.tdb"), dbus.Int16(0))


def case_already_exists(obj):
    path = make_database(obj, "exists.tdb")
    t = typed(obj)
    t.StartCreate()
    t.AddField("City", dbus.Int16(10), dbus.Int16(20))
    t.CreateDataBase(path, dbus.Int16(0))


def case_does_not_exist(obj):
    typed(obj).OpenDataBase(os.path.join(folder, "missing.tdb"))


def case_open_failure(obj):
    # A file whose header is cut short: the open fails while reading it.
    path = os.path.join(folder, "short.tdb")
    with open(path, "wb") as f:
        f.write(b"\x05")
    typed(obj).OpenDataBase(path)


def case_field_index(obj):
    opened(obj, "f300.tdb").FieldName(dbus.Int16(99))


def case_record_number(obj):
    opened(obj, "r210.tdb").put_Record(dbus.Int32(5))


def case_field_name(obj):
    opened(obj, "f240.tdb").get_Field(text("Nope"))


def case_comparison(obj):
    opened(obj, "c260.tdb").FindFirst("City", "BOGUS", text("x"))


def case_no_find(obj):
    opened(obj, "n280.tdb").FindNext()


def case_field_information(obj):
    t = opened(obj, "i310.tdb")
    t.AddNew()
    t.put_Field(text("Age"), text("abc"))


def case_type_mismatch(obj):
    dbus.Interface(obj, DISPATCH).Invoke(dbus.Int32(0x6003005C), dbus.UInt16(1),
                                         dbus.Array([text("abc")], signature="(qv)"))


def case_unknown_name(obj):
    dbus.Interface(obj, DISPATCH).GetIDsOfNames(["NoSuchMember"])


def case_access_denied(obj):
    stranger = other.get_object(BUS_NAME, obj.object_path, introspect=False)
    dbus.Interface(stranger, TYPED).FieldCount()


CASES = [
    ("new_typed", case_new_typed),
    ("new_invoke", case_new_invoke),
    ("invoke_field_index", case_invoke_field_index),
    ("name_too_long", case_name_too_long),
    ("numeric_name", case_numeric_name),
    ("bad_type", case_bad_type),
    ("bad_size", case_bad_size),
    ("bad_database_name", case_bad_database_name),
    ("already_exists", case_already_exists),
    ("does_not_exist", case_does_not_exist),
    ("open_failure", case_open_failure),
    ("field_index", case_field_index),
    ("record_number", case_record_number),
    ("field_name", case_field_name),
    ("comparison", case_comparison),
    ("no_find", case_no_find),
    ("field_information", case_field_information),
    ("type_mismatch", case_type_mismatch),
    ("unknown_name", case_unknown_name),
    ("access_denied", case_access_denied),
]

for name, run in CASES:
    obj, path = new_instance()
    try:
        run(obj)
        print("\t".join([name, "no error"]))
        continue
    except dbus.exceptions.DBusException as e:
        error_name, message = e.get_dbus_name(), e.get_dbus_message()
    info = dbus.Interface(obj, OBJECT).GetErrorInfo()
    fields = [str(int(info[0])), str(info[1]), str(info[2]), str(info[3]), str(int(info[4]))]
    print("\t".join([name, error_name, message] + fields))
    dbus.Interface(obj, OBJECT).Release()
sys.stdout.flush()
