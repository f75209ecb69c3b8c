"""The tessel package as a newcomer uses it: closing, slicing, and the
arguments of create. Run by ctest with the built package on PYTHONPATH."""

import os
import shutil
import tempfile
import unittest

import tessel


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
        ]
        for fields, error, number in cases:
            with self.subTest(fields=fields):
                with self.assertRaises(error) as caught:
                    tessel.create(self.path, fields)
                if number is not None:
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
                (dict(Age=40000), 310, "Age", None),
                (dict(Pay=decimal.Decimal("1e20")), 6, "Pay", None),
                (dict(Born=datetime.datetime(9999, 12, 31, 23, 59, 59, 700000)), 6, "Born", None),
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
            self.assertEqual(len(t), 1)
            self.assertEqual(t[0], (0, "Lyon", 1, decimal.Decimal(1), datetime.datetime(2000, 1, 1)))
            # A failure that is no one value's has no field.
            with self.assertRaises(tessel.Error) as caught:
                t.read(9)
            self.assertIsNone(caught.exception.field)

    def test_field_types_by_name_or_code(self):
        fields = [("City", "text", 12), ("Age", "Integer"), ("Pop", 4), tessel.Field("When", tessel.DATE)]
        with tessel.create(self.path, fields) as t:
            self.assertEqual([(f.name, f.type, f.length) for f in t.fields[1:]],
                             [("City", tessel.TEXT, 12), ("Age", tessel.INTEGER, 0),
                              ("Pop", tessel.LONG, 0), ("When", tessel.DATE, 0)])


if __name__ == "__main__":
    unittest.main()
