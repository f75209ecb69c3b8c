"""The Python client against the real server. Run by python_client_test.cc
on its private bus, with the client's folder on sys.path."""

import datetime
import decimal
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import dbus

from tessel_client import variant
from tessel_client import (METHOD, PROPERTY_GET, PROPERTY_PUT, TYPED_ENTRIES, BusError,
                           CreateObject, Currency, Date, Empty, Int32, Null, Ref, Single,
                           TesselError)

PROG_ID = "TesselServer16.tessel"


class WireVariants(unittest.TestCase):
    def test_python_values_take_their_subtype_tags(self):
        cases = [
            (None, 0, 0), (Empty, 0, 0), (Null, 1, 0), (True, 11, True),
            (5, 2, 5), (-32768, 2, -32768), (40000, 3, 40000), (Int32(5), 3, 5),
            (1.5, 5, 1.5), (Single(1.5), 4, 1.5), (Date(2.25), 7, 2.25),
            (datetime.date(1899, 12, 31), 7, 1.0), ("Zoë", 8, "Zoë"),
            (Currency("1.23456"), 6, 12346),  # half to even at the fifth decimal
            (decimal.Decimal("0.00005"), 6, 0),
        ]
        for value, tag, payload in cases:
            wire = variant.encode(value)
            self.assertEqual((int(wire[0]), wire[1]), (tag, payload), value)
        with self.assertRaises(OverflowError):
            variant.encode(2**31)
        with self.assertRaises(TypeError):
            variant.encode(object())

    def test_server_values_decode_and_unknown_tags_are_refused(self):
        self.assertIs(variant.decode((0, 0)), Empty)
        self.assertIs(variant.decode((1, 0)), Null)
        self.assertEqual(variant.decode((6, 12345)), decimal.Decimal("1.2345"))
        self.assertEqual(variant.decode((7, 1.5)).to_datetime(),
                         datetime.datetime(1899, 12, 31, 12, 0))
        with self.assertRaises(ValueError):
            variant.decode((9, 0))


class MemberErrors(unittest.TestCase):
    def test_five_fields_typed_and_late_bound(self):
        with CreateObject(PROG_ID) as db:
            for call in (lambda: db.DatabaseName(),
                         lambda: db.invoke("DatabaseName", METHOD),
                         lambda: db.FieldCount()):
                with self.assertRaises(TesselError) as caught:
                    call()
                e = caught.exception
                self.assertEqual(e.record(), (220, "Tessel.AddField", "Database Not Open",
                                              "tessel.Hlp", 2220))
                self.assertEqual(db.GetErrorInfo().record(), e.record())

    def test_missing_file_is_180(self):
        with CreateObject(PROG_ID) as db:
            with self.assertRaises(TesselError) as caught:
                db.OpenDataBase("/nonexistent/tessel/missing.tdb")
            self.assertEqual(caught.exception.record(),
                             (180, "Tessel.AddField", "Database Does Not Exist",
                              "tessel.Hlp", 2180))

    def test_refusals_are_bus_errors(self):
        with CreateObject(PROG_ID) as db:
            cases = [
                (lambda: db.invoke("NoSuchMember", METHOD), "TesselServer16.Error.UnknownName"),
                (lambda: db.invoke("FieldName", METHOD), "TesselServer16.Error.BadParamCount"),
                (lambda: db.invoke("RecordCount", PROPERTY_PUT, 3),
                 "TesselServer16.Error.MemberNotFound"),
                (lambda: db.invoke("FieldName", METHOD, "twelve"),
                 "TesselServer16.Error.TypeMismatch"),
            ]
            for call, name in cases:
                with self.assertRaises(BusError) as caught:
                    call()
                self.assertEqual(caught.exception.name, name)
            self.assertEqual(db.GetErrorInfo().record(), (0, "", "", "", 0))

    def test_class_id_in_any_case_finds_the_class(self):
        for key in ("{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}",
                    "4a223f81-8ece-4d56-ac98-edfe4b35ce9c"):
            with CreateObject(key) as db:
                self.assertEqual(db.GetTypeInfoCount(), 1)

    def test_unregistered_class(self):
        with self.assertRaises(BusError) as caught:
            CreateObject("No.Such.Class")
        self.assertEqual(caught.exception.name, "TesselServer16.Client.NotRegistered")
        self.assertEqual(str(caught.exception), "no class is registered as No.Such.Class")

    def test_no_bus_is_a_bus_error(self):
        # In a process of its own: the session bus connection is shared once made.
        script = ("import tessel_client\n"
                  "try:\n"
                  "    tessel_client.CreateObjectOnBus('TesselServer16.tessel')\n"
                  "except tessel_client.BusError as e:\n"
                  "    print(e.name.startswith('org.freedesktop.DBus.Error.'), e.name in str(e))\n")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                             text=True, check=False)
        self.assertEqual((run.stdout, run.returncode), ("True False\n", 0), run.stderr)


class ServerEnd(unittest.TestCase):
    def test_an_object_of_a_killed_server_says_so_and_releases_quietly(self):
        import signal
        import time
        db = CreateObject(PROG_ID)
        db.StartCreate()
        bus = dbus.SessionBus()
        owner = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        pid = int(owner.GetConnectionUnixProcessID(
            PROG_ID, dbus_interface="org.freedesktop.DBus"))
        os.kill(pid, signal.SIGKILL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and os.path.exists("/proc/%d/stat" % pid):
            with open("/proc/%d/stat" % pid) as f:
                if f.read().split(")")[-1].split()[0] == "Z":
                    break
            time.sleep(0.02)
        time.sleep(0.2)  # the bus sees the name go
        with self.assertRaises(BusError) as caught:
            db.StartCreate()
        self.assertEqual(caught.exception.name, "TesselServer16.Client.ServerEnded")
        self.assertIn("has ended", str(caught.exception))
        db.release()  # nothing left to release: no failure


class Dates(unittest.TestCase):
    def test_round_trip_through_datetime_on_both_sides_of_day_zero(self):
        for serial, when in [(0.0, datetime.datetime(1899, 12, 30)),
                             (2.25, datetime.datetime(1900, 1, 1, 6)),
                             (-5.25, datetime.datetime(1899, 12, 25, 6)),
                             (43832.5, datetime.datetime(2020, 1, 2, 12))]:
            self.assertEqual(Date(serial).to_datetime(), when)
            self.assertEqual(Date.from_datetime(when), serial)
        self.assertEqual(repr(Date(-5.25)), "Date(1899-12-25T06:00:00)")


class TypedEntries(unittest.TestCase):
    def test_match_the_server_introspection(self):
        with CreateObject(PROG_ID) as db:
            xml = dbus.SessionBus().get_object(PROG_ID, db.path, introspect=False).Introspect(
                dbus_interface="org.freedesktop.DBus.Introspectable")
            iface = [i for i in ET.fromstring(str(xml)).findall("interface")
                     if i.get("name") == "TesselServer16._tessel"]
            self.assertEqual(len(iface), 1)
            served = []
            for m in iface[0].findall("method"):
                ins = [a for a in m.findall("arg") if a.get("direction", "in") == "in"]
                outs = [a for a in m.findall("arg") if a.get("direction") == "out"]
                # A by-reference argument comes back under its own name.
                in_names = [a.get("name") for a in ins]
                by_ref = tuple(in_names.index(a.get("name")) for a in outs
                               if a.get("name") in in_names)
                served.append((m.get("name"), "".join(a.get("type") for a in ins),
                               "".join(a.get("type") for a in outs), by_ref))
            self.assertEqual(served, list(TYPED_ENTRIES))


class Values(unittest.TestCase):
    def test_by_reference_and_variant_subtypes_round_trip(self):
        path = os.path.join(tempfile.mkdtemp(), "values.tdb")
        with CreateObject(PROG_ID) as db:
            db.StartCreate()
            width = Ref(8)
            db.AddField("Small", 3, width)
            self.assertEqual(width.value, 0)  # not text: the length becomes 0
            name = Ref("Name")
            text_width = Ref(12)
            db.AddField(name, 10, text_width)
            self.assertEqual((name.value, text_width.value), ("Name", 12))
            for field, code in (("Money", 5), ("When", 8), ("Ratio", 7), ("Big", 4)):
                db.AddField(field, code, 0)
            db.CreateDataBase(path, 0)
            db.OpenDataBase(path)

            when = datetime.datetime(2024, 2, 29, 18, 0)
            row = {"Small": -5, "Name": "Zoë", "Money": Currency("12.3456"),
                   "When": when, "Ratio": 0.125, "Big": 100000}
            db.AddNew()
            for field, value in row.items():
                db.put_Field(field, value)
            self.assertEqual(db.Update(), 0)
            db.MoveFirst()
            self.assertEqual(db.get_Field("Small"), -5)
            self.assertEqual(db.get_Field("Name").rstrip(), "Zoë")  # code page 1252 has ë
            self.assertEqual(db.get_Field("Money"), decimal.Decimal("12.3456"))
            self.assertIsInstance(db.get_Field("When"), Date)
            self.assertEqual(db.get_Field("When").to_datetime(), when)
            self.assertEqual(db.get_Field("Ratio"), 0.125)
            self.assertEqual(db.invoke("Field", PROPERTY_GET, "Big"), 100000)
            record = Ref(1)
            db.invoke("Record", PROPERTY_PUT, record)
            self.assertEqual(db.Record, 1)


class Paths(unittest.TestCase):
    def test_relative_paths_name_files_in_the_callers_folder(self):
        here = tempfile.mkdtemp()
        before = os.getcwd()
        os.chdir(here)
        try:
            with CreateObject(PROG_ID) as db:
                db.StartCreate()
                db.AddField("City", 10, 12)
                path = Ref("typed.tdb")
                db.CreateDataBase(path, 0)
                self.assertEqual(path.value, "typed.tdb")  # the caller's text stays
                self.assertTrue(os.path.exists(os.path.join(here, "typed.tdb")))
                db.invoke("OpenDataBase", METHOD, "typed.tdb")
                self.assertEqual(db.DatabaseName(), os.path.join(here, "typed.tdb"))
        finally:
            os.chdir(before)

    def test_calls_wait_without_a_limit_unless_told(self):
        import tessel_client.client as client
        with CreateObject(PROG_ID) as db:
            self.assertEqual(db.timeout, client.NO_TIMEOUT)
            db.StartCreate()  # the bus takes the value
            db.timeout = 30.0
            db.StartCreate()


class OutsideText(unittest.TestCase):
    """Text that code page 1252 cannot hold is refused with the error of what
    it is for, before the member runs; the file and the buffer stay."""

    TEXTS = ["Łukasz", "Yılmaz", "Москва", "日本", "ok 😀"]

    def test_refused_typed_and_late_bound_with_nothing_changed(self):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "t.tdb")
        with CreateObject(PROG_ID) as db:
            db.StartCreate()
            db.AddField("Name", 10, 12)
            db.CreateDataBase(path, 0)
            db.OpenDataBase(path)
            db.AddNew()
            db.put_Field("Name", "Zoë")
            db.Update()
            db.MoveFirst()
            with open(path, "rb") as f:
                before = f.read()
            for text in self.TEXTS:
                other = os.path.join(folder, text + ".tdb")
                cases = [
                    (lambda: db.put_Field("Name", text), 310),
                    (lambda: db.invoke("Field", PROPERTY_PUT, "Name", text), 310),
                    (lambda: db.get_Field(text), 240),
                    (lambda: db.FindFirst(text, "=", "x"), 240),
                    (lambda: db.invoke("FindFirst", METHOD, "Name", text, "x"), 260),
                    (lambda: db.FindLast("Name", "=", text), 310),
                    (lambda: db.OpenDataBase(other), 64),
                    (lambda: db.invoke("CreateDataBase", METHOD, other, -1), 64),
                ]
                for call, number in cases:
                    with self.assertRaises(TesselError) as caught:
                        call()
                    self.assertEqual(caught.exception.number, number, text)
                self.assertFalse(os.path.exists(other))
                self.assertEqual(db.get_Field("Name"), "Zoë")
            db.CloseDataBase()
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(os.listdir(folder), ["t.tdb"])

    def test_what_a_bus_string_cannot_carry_is_not_sent(self):
        # A zero character and a lone surrogate have no place in a bus
        # string; the bus library refuses them before anything is sent.
        with CreateObject(PROG_ID) as db:
            for text, error in (("a\0b", ValueError), ("x\ud800", UnicodeEncodeError)):
                with self.assertRaises(error):
                    db.FindFirst(text, "=", "x")
                with self.assertRaises(error):
                    db.invoke("FindFirst", METHOD, "Name", "=", text)
            with self.assertRaises(TesselError) as caught:
                db.DatabaseName()  # the object is as new
            self.assertEqual(caught.exception.number, 220)

    def test_an_accented_file_name_is_that_name_on_disk(self):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "café.tdb")
        with CreateObject(PROG_ID) as db:
            db.StartCreate()
            db.AddField("N", 3, 0)
            db.CreateDataBase(path, 0)
            db.OpenDataBase(path)
            self.assertEqual(db.DatabaseName(), path)
        self.assertEqual(os.listdir(folder), ["café.tdb"])


if __name__ == "__main__":
    unittest.main()
