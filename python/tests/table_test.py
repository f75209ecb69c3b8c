"""The tessel package as a newcomer uses it: closing, slicing, and the
arguments of create. Run by ctest with the built package on PYTHONPATH."""

import itertools
import os
import shutil
import tempfile
import unittest

import tessel


def as_unprivileged_user(call):
    """The tessel.Error number and notes `call` raises (None when it raises
    none), run as this user, or in a child process as user 65534 when this
    is root."""
    def outcome():
        try:
            call()
        except tessel.Error as e:
            return e.number, getattr(e, "__notes__", [])
        return None
    if os.geteuid() != 0:
        return outcome()
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        try:
            os.setgid(65534)
            os.setuid(65534)
            os.write(write, repr(outcome()).encode())
        finally:
            os._exit(0)
    os.close(write)
    with os.fdopen(read) as r:
        said = r.read()
    os.waitpid(pid, 0)
    return eval(said)  # noqa: S307 - our own child's repr of a tuple


class TableTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tessel-python-")
        self.path = os.path.join(self.folder, "cities.tdb")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def numbers(self, count):
        with tessel.create(self.path, [("N", tessel.LONG)]) as t:
            t.append_many({"N": n} for n in range(1, count + 1))
        return tessel.open(self.path)

    def test_a_closed_table_and_its_iterators_refuse_everything_but_repr(self):
        t = self.numbers(3)
        rows = iter(t)
        matches = t.find("N", ">", 0)
        self.assertEqual(next(rows).number, 1)
        t.close()
        t.close()  # again: nothing to do
        self.assertTrue(t.closed)
        self.assertEqual(repr(t), "<tessel.Table %r closed>" % self.path)
        # The first row read the whole file ahead; none of it is handed out now.
        for step in (lambda: next(rows), lambda: next(matches), lambda: len(t),
                     lambda: list(t), lambda: t[0], lambda: t.append(N=4)):
            with self.assertRaises(tessel.Error) as caught:
                step()
            self.assertEqual(caught.exception.number, 220)

    def test_a_with_block_closes_and_an_iterator_keeps_its_table(self):
        with self.numbers(2) as t:
            self.assertFalse(t.closed)
            rows = iter(t)
        self.assertTrue(t.closed)
        with self.assertRaises(tessel.Error):
            next(rows)
        # An iterator of a table nobody else holds reads to the end.
        rows = iter(tessel.open(self.path))
        self.assertEqual([row["N"] for row in rows], [1, 2])

    def test_slices_are_lists_of_rows(self):
        with self.numbers(10) as t:
            for s in (slice(2, 5), slice(None, None, 3), slice(-2, None), slice(8, 2, -2),
                      slice(20, 30), slice(None)):
                with self.subTest(s=s):
                    self.assertEqual([row["N"] for row in t[s]], list(range(1, 11))[s])
                    self.assertEqual([row.number for row in t[s]], list(range(1, 11))[s])
            # A field name or record number is not a position: the error says what is.
            for key in ("N", 1.0, None):
                with self.subTest(key=key), self.assertRaises(TypeError) as caught:
                    t[key]
                self.assertIn("indexed by position (an int, from 0) or by a slice, not %s"
                              % type(key).__name__, str(caught.exception))

    def test_rows_are_mappings_and_hash_as_their_values(self):
        with self.numbers(3) as t:
            rows = list(t)
            self.assertEqual(dict(rows[0]), {"Deleted": 0, "N": 1})
            self.assertEqual(hash(rows[1]), hash((0, 2)))
            self.assertEqual(len({rows[0], t[0], (0, 1), rows[2]}), 2)

    def test_append_many_takes_mappings_and_may_read_its_own_table(self):
        with self.numbers(2) as t:
            self.assertEqual(t.append_many(list(t)), 4)  # rows are mappings
            # The rows go in once the last is read: until then the table counts none of them.
            self.assertEqual(t.append_many({"N": len(t) + 1} for _ in range(2)), 6)
            self.assertEqual([row["N"] for row in t], [1, 2, 1, 2, 5, 5])
            self.assertEqual(t.append_many([]), 0)
            for rows in ([(1, 2)], [["N", 1]], [{"N": 9}, 3]):
                with self.subTest(rows=rows), self.assertRaises(TypeError) as caught:
                    t.append_many(rows)
                self.assertIn("mappings", str(caught.exception))
            self.assertEqual(len(t), 6)

    def test_append_many_appends_all_rows_or_none(self):
        with self.numbers(2) as t:
            # A refused row is named, with the field and why, and nothing is appended.
            with self.assertRaises(tessel.Error) as caught:
                t.append_many([{"N": 7}, {"N": 8}, {"N": "eight"}, {"N": 9}])
            err = caught.exception
            self.assertEqual((err.row, err.field, err.number), (2, "N", 310))
            self.assertIn("'eight' reads as no number", str(err))
            self.assertEqual(err.__notes__, ["in row 2 of append_many (from 0); nothing was appended"])
            # So does an exception of the rows' own, and a closed table.
            def failing():
                yield {"N": 7}
                raise KeyError("source")
            with self.assertRaises(KeyError):
                t.append_many(failing())
            self.assertEqual([row["N"] for row in t], [1, 2])
            # Rows past what memory keeps wait in a temporary file: a row
            # refused after them still appends nothing.
            many = itertools.chain(({"N": n} for n in range(300000)), [{"N": "last"}])
            with self.assertRaises(tessel.Error) as caught:
                t.append_many(many)
            self.assertEqual(caught.exception.row, 300000)
            self.assertEqual([row["N"] for row in t], [1, 2])
            self.assertEqual(t.append_many({"N": n} for n in range(3, 2003)), 2002)
            self.assertEqual([row["N"] for row in t], list(range(1, 2003)))
            t.close()
            with self.assertRaises(tessel.Error) as caught:
                t.append_many([{"N": 1}])
            self.assertEqual(caught.exception.number, 220)
        with tessel.open(self.path) as t:
            self.assertEqual(len(t), 2002)

    def test_other_threads_run_while_a_find_reads(self):
        import sys
        import threading
        import time
        with tessel.create(self.path, [("N", tessel.LONG)]) as t:
            t.append_many({"N": 1} for _ in range(300000))
            t.append(N=2)
        counter = [0]
        stop = threading.Event()

        def count():
            while not stop.is_set():
                counter[0] += 1
                time.sleep(0)  # lets the finding thread in whenever it can run

        old = sys.getswitchinterval()
        sys.setswitchinterval(100)  # no forced switch: only a released GIL lets `count` run
        worker = threading.Thread(target=count)
        worker.start()
        try:
            with tessel.open(self.path) as table:
                # Until `count` has run during a find once: on a loaded machine
                # it may not be scheduled in the milliseconds one find takes.
                during = 0
                deadline = time.monotonic() + 20
                while during == 0 and time.monotonic() < deadline:
                    before = counter[0]
                    match = next(table.find("N", "=", 2))
                    during += counter[0] - before
                self.assertEqual(match.number, 300001)
        finally:
            stop.set()
            worker.join()
            sys.setswitchinterval(old)
        self.assertGreater(during, 0)

    def test_append_many_of_two_threads_keep_their_own_rows(self):
        import threading
        import time
        with self.numbers(2) as t:
            started = threading.Event()
            def first():
                for n in range(100, 200):
                    if n == 150:
                        started.wait(0.5)  # the other call would keep its rows meanwhile
                    yield {"N": n}
            def second():
                started.set()
                yield {"N": 1000}
                yield {"N": "bad"}
            errors = []
            def run(rows):
                try:
                    t.append_many(rows)
                except tessel.Error as e:
                    errors.append(e.row)
            threads = [threading.Thread(target=run, args=(first(),)),
                       threading.Thread(target=run, args=(second(),))]
            threads[0].start()
            time.sleep(0.05)
            threads[1].start()
            for thread in threads:
                thread.join()
            self.assertEqual(errors, [1])
            self.assertEqual([row["N"] for row in t], [1, 2] + list(range(100, 200)))
            # Its own rows may not append to the table again meanwhile.
            def nested():
                yield {"N": 1}
                t.append_many([{"N": 2}])
            with self.assertRaisesRegex(ValueError, "would share their rows"):
                t.append_many(nested())
            self.assertEqual(len(t), 102)

    def test_threads_share_a_table(self):
        import threading
        with self.numbers(2000) as t:
            errors = []

            def work(k):
                try:
                    for _ in range(5):
                        self.assertEqual(sum(row["N"] for row in t), sum(range(1, 2001)))
                        self.assertEqual([r.number for r in t.find("N", "=", 1000)], [1000])
                        self.assertEqual(t[k]["N"], k + 1)
                        t.update(k + 1, N=k + 1)
                except Exception as e:  # noqa: BLE001 - reported below
                    errors.append(e)

            threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            self.assertEqual(errors, [])

    def test_open_and_create_name_the_file_they_refuse(self):
        # The error records name no file: a note says which, and what is wrong with it.
        missing = os.path.join(self.folder, "missing.tdb")
        nowhere = os.path.join(self.folder, "none", "x.tdb")
        self.numbers(1).close()
        fields = [("N", tessel.LONG)]
        cases = [
            (lambda: tessel.open(missing), 180, "no database file '%s'" % missing),
            (lambda: tessel.open(self.folder), 180, "'%s' is a folder, not a database file" % self.folder),
            (lambda: tessel.create(self.path, fields), 160,
             "'%s' is there already: overwrite=True replaces it" % self.path),
            (lambda: tessel.create(self.folder, fields), 140,
             "'%s' is a folder, not a database file" % self.folder),
            (lambda: tessel.create(nowhere, fields), 140,
             "no folder '%s' to make '%s' in" % (os.path.dirname(nowhere), nowhere)),
        ]
        for call, number, note in cases:
            with self.subTest(note=note), self.assertRaises(tessel.Error) as caught:
                call()
            self.assertEqual((caught.exception.number, caught.exception.__notes__), (number, [note]))

    def test_a_file_or_folder_one_may_not_write_is_named_with_why(self):
        # As root the permission bits stop nothing: the calls then run in a
        # child process as the unprivileged user 65534.
        self.numbers(1).close()
        locked = os.path.join(self.folder, "locked")
        os.mkdir(locked)
        os.chmod(self.path, 0o444)
        os.chmod(locked, 0o555)
        os.chmod(self.folder, 0o777)
        fields = [("N", tessel.LONG)]
        cases = [
            (lambda: tessel.open(self.path), 70,
             "'%s' cannot be changed: Permission denied" % self.path),
            (lambda: tessel.create(os.path.join(locked, "x.tdb"), fields), 140,
             "no file can be made in the folder '%s': Permission denied" % locked),
        ]
        for call, number, note in cases:
            with self.subTest(note=note):
                self.assertEqual(as_unprivileged_user(call), (number, [note]))
        with tessel.open(self.path, readonly=True) as t:
            self.assertEqual(len(t), 1)

    def test_a_name_no_field_has_is_told_the_fields_there_are(self):
        note = "'Town' is no field of the table; its fields are Deleted, N"
        with self.numbers(1) as t:
            for call in (lambda: t.append(Town="x"), lambda: t.update(1, Town="x"),
                         lambda: t.find("Town", "=", "x"), lambda: t.append_many([{"N": 2}, {"Town": "x"}])):
                with self.subTest(call=call), self.assertRaises(tessel.Error) as caught:
                    call()
                self.assertEqual(caught.exception.number, 240)
                self.assertIn(note, caught.exception.__notes__)
            self.assertEqual(len(t), 1)

    def test_open_says_why_a_file_is_no_database(self):
        path = os.path.join(self.folder, "cities.csv")
        with open(path, "w") as f:
            f.write("City,Age\nParis,42\n")
        for readonly in (False, True):
            with self.assertRaises(tessel.Error) as caught:
                tessel.open(path, readonly=readonly)
            self.assertEqual(caught.exception.number, 62)
            self.assertIn("'%s' is not a database: the file (18 bytes) is shorter" % path,
                          str(caught.exception))

    def test_create_refuses_bad_fields_clearly(self):
        cases = [
            ([], ValueError, None),
            ([("A",)], ValueError, None),
            (["A"], TypeError, None),
            ([(1, tessel.TEXT, 5)], TypeError, None),
            ([("A", 2.5)], TypeError, None),
            ([("A", "words", 5)], ValueError, None),
            ([("A", tessel.TEXT, "5")], TypeError, None),
            ([("A", 99)], tessel.Error, 110),
            ([("A", 1 << 20)], tessel.Error, 110),
            ([("A", tessel.TEXT, 40000)], tessel.Error, 120),
            ([("A", tessel.TEXT, 0)], tessel.Error, 120),
            # Names no one could tell apart: the first would always be found.
            ([("City", tessel.TEXT, 5), ("CITY", tessel.LONG)], ValueError, "'CITY' names the field 'City' again"),
            ([("Née", tessel.LONG), ("NÉE ", tessel.LONG)], ValueError, "'NÉE ' names the field 'Née' again"),
            ([("deleted", tessel.INTEGER)], ValueError, "'deleted' names the Deleted field"),
        ]
        for fields, error, number in cases:
            with self.subTest(fields=fields):
                with self.assertRaises(error) as caught:
                    tessel.create(self.path, fields)
                if isinstance(number, str):
                    self.assertIn(number, str(caught.exception))
                elif number is not None:
                    self.assertEqual(caught.exception.number, number)
                self.assertFalse(os.path.exists(self.path))

    def test_a_refused_value_names_its_field_and_why(self):
        import datetime
        import decimal
        with tessel.create(self.path, [("City", tessel.TEXT, 6), ("Age", tessel.INTEGER),
                                       ("Pay", tessel.CURRENCY), ("Born", tessel.DATE)]) as t:
            good = dict(City="Lyon", Age=1, Pay=1, Born=datetime.date(2000, 1, 1))
            t.append(**good)
            cases = [
                (dict(City="Łódź"), 310, "City", "the character U+0141 at byte 0 has no code page 1252 form"),
                (dict(City="Besançon"), 310, "City", "8 characters, more than the field's 6"),
                (dict(Age=40000), 310, "Age", "40000 is outside the field's range, -32768 to 32767"),
                (dict(Age=float("inf")), 310, "Age", "inf is not a finite number"),
                (dict(Pay=float("nan")), 310, "Pay", "nan is not a finite number"),
                (dict(Pay=2 ** 70), 310, "Pay",
                 "1180591620717411303424 is outside the field's range, -922337203685477.5808 to 922337203685477.5807"),
                (dict(Pay=2 ** 53 + 1), 6, "Pay",
                 "no number field holds it exactly: it is outside currency's range, -922337203685477.5808 to "
                 "922337203685477.5807, and no double is exactly it"),
                (dict(Age=1.5), 310, "Age", "1.5 is not a whole number; the field holds whole numbers only"),
                (dict(Pay=0.12345), 310, "Pay", "0.12345 has more than four decimal places"),
                (dict(Age="2.5"), 310, "Age", "'2.5' is not a whole number"),
                (dict(Pay="1,5"), 310, "Pay", "'1,5' has a thousands separator ','"),
                (dict(Pay=decimal.Decimal("1e20")), 6, "Pay",
                 "outside currency's range, -922337203685477.5808 to 922337203685477.5807, which a Decimal is given as"),
                (dict(Pay=decimal.Decimal("0.00001")), 13, "Pay", "more than four decimal places"),
                (dict(Pay=decimal.Decimal("NaN")), 13, "Pay", "not a finite number"),
                (dict(Born=datetime.datetime(9999, 12, 31, 23, 59, 59, 700000)), 6, "Born",
                 "outside the dates a field holds"),
                (dict(Town="Lyon"), 240, "Town", None),
            ]
            for values, number, field, reason in cases:
                for write in (lambda: t.append(**dict(good, **values)), lambda: t.update(1, **values)):
                    with self.subTest(values=values):
                        with self.assertRaises(tessel.Error) as caught:
                            write()
                        e = caught.exception
                        self.assertEqual((e.number, e.field), (number, field))
                        self.assertIn("(field %r" % field, str(e))
                        self.assertTrue(e.description)
                        if reason:
                            self.assertIn(reason, str(e))
            with self.assertRaisesRegex(TypeError, "no field holds None: leave the field out"):
                t.append(**dict(good, City=None))
            # A text left out is empty; a number or date left out is named.
            with self.assertRaises(tessel.Error) as caught:
                t.append(City="Oslo", Age=2, Pay=3)
            self.assertEqual((caught.exception.number, caught.exception.field), (310, "Born"))
            self.assertIn("not given", str(caught.exception))
            self.assertEqual(len(t), 1)
            self.assertEqual(t[0], (0, "Lyon", 1, decimal.Decimal(1), datetime.datetime(2000, 1, 1)))
            # A failure that is no one value's has no field.
            with self.assertRaises(tessel.Error) as caught:
                t.read(9)
            self.assertIsNone(caught.exception.field)

    def test_a_number_beyond_its_fields_range_says_the_range(self):
        import datetime
        # Text and numbers just inside, at and just beyond the bounds: taken as
        # the field's assignment takes them, or refused with the range.
        fields = [("I", tessel.INTEGER), ("L", tessel.LONG), ("C", tessel.CURRENCY),
                  ("S", tessel.SINGLE), ("D", tessel.DOUBLE), ("W", tessel.DATE)]
        good = dict(I=0, L=0, C=0, S=0.0, D=0.0, W="2000-01-01")
        cases = [
            ("I", "32767", None), ("I", -32768, None),
            ("I", "32768", "'32768' is outside the field's range, -32768 to 32767"),
            ("I", -32769, "-32769 is outside the field's range, -32768 to 32767"),
            ("L", "-2147483648", None),
            ("L", "2147483648", "'2147483648' is outside the field's range, -2147483648 to 2147483647"),
            ("L", 2 ** 31, "2147483648 is outside the field's range, -2147483648 to 2147483647"),
            ("C", "922337203685477.5807", None),
            ("C", "-922337203685477.5809",
             "'-922337203685477.5809' is outside the field's range, -922337203685477.5808 to 922337203685477.5807"),
            ("S", "3.4028235E+38", None), ("S", 3.4028235e38, None),
            ("S", "1e39", "'1e39' is outside the field's range, -3.4028235e+38 to 3.4028235e+38"),
            ("S", 1e39, "1e+39 is outside the field's range, -3.4028235e+38 to 3.4028235e+38"),
            ("D", "1e309", "'1e309' is outside the field's range, -1.7976931348623157e+308 to 1.7976931348623157e+308"),
            # An int beyond currency's range is the double it is exactly.
            ("D", 10 ** 15, None), ("D", 2 ** 70, None),
            # Other fields refuse it, quoting it as given, not as that double.
            ("C", 10 ** 15, "1000000000000000 is outside the field's range, "
                            "-922337203685477.5808 to 922337203685477.5807"),
            ("S", 2 ** 128, "340282366920938463463374607431768211456 is outside the field's range, "
                            "-3.4028235e+38 to 3.4028235e+38"),
            ("W", "12/31/9999", None),
            ("W", "1/1/10000", "'1/1/10000' is a day of the year 10000, outside the field's range, "
                               "0100-01-01 to 9999-12-31"),
            ("W", "0099-12-31", "'0099-12-31' is a day of the year 99, outside the field's range, "
                                "0100-01-01 to 9999-12-31"),
            ("W", 45000, "45000 is a number, and the field holds dates: give a date or its text"),
            ("W", 2.5, "2.5 is a number, and the field holds dates: give a date or its text"),
        ]
        # A number field takes no date, of a small serial or a large one.
        holds_numbers = "is a date, and the field holds numbers: give a number or its text"
        for field in "ILCSD":
            cases += [(field, datetime.date(1900, 1, 1), "1900-01-01 " + holds_numbers),
                      (field, datetime.datetime(2020, 1, 1, 12), "2020-01-01T12:00:00 " + holds_numbers)]
        with tessel.create(self.path, fields) as t:
            for field, value, reason in cases:
                with self.subTest(field=field, value=value):
                    if reason is None:
                        row = t[t.append(**dict(good, **{field: value})) - 1]
                        if not isinstance(value, str):
                            self.assertEqual(row[field], value)
                        continue
                    with self.assertRaises(tessel.Error) as caught:
                        t.append(**dict(good, **{field: value}))
                    self.assertEqual((caught.exception.number, caught.exception.field), (310, field))
                    self.assertIn("(field %r: %s)" % (field, reason), str(caught.exception))
            # update and append_many quote such an int as append does.
            quoted = "(field 'L': 1000000000000000 is outside the field's range, -2147483648 to 2147483647)"
            for change in (lambda: t.update(1, L=10 ** 15), lambda: t.append_many([dict(good, L=10 ** 15)])):
                with self.assertRaises(tessel.Error) as caught:
                    change()
                self.assertIn(quoted, str(caught.exception))

    def test_a_float_is_stored_as_given_or_refused(self):
        import decimal
        with tessel.create(self.path, [("Age", tessel.INTEGER), ("Pop", tessel.LONG),
                                       ("Pay", tessel.CURRENCY)]) as t:
            base = dict(Age=1, Pop=1, Pay=1)
            # A whole float into a whole-number field, and a float that is a
            # number of ten-thousandths to its own precision into currency.
            stored = [
                (dict(Age=2.0), "Age", 2),
                (dict(Pop=-7e6), "Pop", -7000000),
                (dict(Pay=0.1), "Pay", decimal.Decimal("0.1")),
                (dict(Pay=19.99), "Pay", decimal.Decimal("19.99")),
                (dict(Pay=0.1 + 0.2), "Pay", decimal.Decimal("0.3")),
            ]
            for values, field, value in stored:
                with self.subTest(values=values):
                    t.append(**dict(base, **values))
                    self.assertEqual(t[-1][field], value)
            refused = [(dict(Age=2.5), "Age"), (dict(Pop=1e-3), "Pop"), (dict(Pay=1.00005), "Pay")]
            for values, field in refused:
                with self.subTest(values=values):
                    with self.assertRaises(tessel.Error) as caught:
                        t.append(**dict(base, **values))
                    self.assertEqual((caught.exception.number, caught.exception.field), (310, field))
            self.assertEqual(len(t), len(stored))

    def test_a_find_refuses_at_the_call_and_then_gives_every_match(self):
        with self.numbers(5) as t:
            for args, number, note in ((("Nope", "=", 1), 240, None),
                                       (("N", "LIKE", 1), 260, "'LIKE' names no comparison of a find"),
                                       (("N", "haslike", 1), 260, "'haslike' compares text only, and the "
                                                                    "field 'N' is no text field"),
                                       (("N", "<", "soon"), 13, None)):
                with self.subTest(args=args), self.assertRaises(tessel.Error) as caught:
                    t.find(*args)
                self.assertEqual(caught.exception.number, number)
                if note:
                    self.assertIn(note, caught.exception.__notes__[0])
            matches = t.find("N", ">", 2)
            self.assertEqual([row["N"] for row in matches], [3, 4, 5])
            self.assertEqual(list(matches), [])
            # Finds taking turns give their own matches, not the last one's.
            small, big = t.find("N", "<", 3), t.find("N", ">=", 4)
            self.assertEqual([(next(small)["N"], next(big)["N"]) for _ in range(2)], [(1, 4), (2, 5)])
            self.assertEqual((list(small), list(big)), ([], []))
            self.assertEqual(list(t.find("N", ">", 9)), [])

    def test_field_types_by_name_or_code(self):
        fields = [("City", "text", 12), ("Age", "Integer"), ("Pop", 4), tessel.Field("When", tessel.DATE)]
        with tessel.create(self.path, fields) as t:
            self.assertEqual([(f.name, f.type, f.length) for f in t.fields[1:]],
                             [("City", tessel.TEXT, 12), ("Age", tessel.INTEGER, 0),
                              ("Pop", tessel.LONG, 0), ("When", tessel.DATE, 0)])


if __name__ == "__main__":
    unittest.main()
