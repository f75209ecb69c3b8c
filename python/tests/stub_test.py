"""The type stub of tessel._tessel names what the extension has: every
public function, class and member, with the extension's own parameter
names, so that a type checker's view cannot drift from the module."""

import ast
import os
import re
import unittest

import tessel
from tessel import _tessel

STUB = os.path.join(os.path.dirname(tessel.__file__), "_tessel.pyi")
# Stub-only spellings of the types values take.
ALIASES = {"Value", "GivenValue", "FieldSpec"}
# The protocol members a user relies on, beside the public names.
PROTOCOL = {"__len__", "__getitem__", "__iter__", "__next__", "__enter__", "__exit__", "__hash__"}


def public(names):
    return {n for n in names if not n.startswith("_") or n in PROTOCOL}


def stub_tree():
    with open(STUB, encoding="utf-8") as f:
        return ast.parse(f.read())


def declared(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


def runtime_parameters(function):
    """The parameter names pybind11 gives in the first line of the docstring."""
    first = (function.__doc__ or "").splitlines()[0]
    inside = first[first.index("(") + 1:first.rindex(")")]
    names = [re.split(r"[:=]", part.strip())[0].strip() for part in re.split(r",\s*(?![^\[]*\])", inside)]
    return [n.lstrip("*") for n in names if n and n not in ("self", "*args", "**kwargs")
            and not n.startswith("*")]


def stub_parameters(node):
    return [a.arg for a in node.args.args + node.args.kwonlyargs if a.arg != "self"]


class StubTest(unittest.TestCase):
    def test_the_stub_names_every_public_function_and_class(self):
        tree = stub_tree()
        self.assertEqual(declared(tree.body) - ALIASES, public(dir(_tessel)))

    def test_each_class_has_the_members_the_stub_gives_it(self):
        for node in stub_tree().body:
            if not isinstance(node, ast.ClassDef) or node.name == "Tessel":
                continue
            with self.subTest(cls=node.name):
                cls = getattr(_tessel, node.name)
                stub = public(declared(node.body))
                # Every member the stub gives exists, and every public one is given.
                self.assertEqual(stub - set(dir(cls)), set())
                self.assertEqual({n for n in dir(cls) if not n.startswith("_")} - stub, set())

    def test_functions_and_methods_take_the_parameters_the_stub_names(self):
        checked = 0
        for node in stub_tree().body:
            if isinstance(node, ast.FunctionDef):
                targets = [(node, getattr(_tessel, node.name))]
            elif isinstance(node, ast.ClassDef) and node.name == "Table":
                targets = [(m, getattr(_tessel.Table, m.name)) for m in node.body
                           if isinstance(m, ast.FunctionDef) and not m.name.startswith("_")
                           and not any(isinstance(d, ast.Name) and d.id == "property" for d in m.decorator_list)]
            else:
                continue
            for stub, function in targets:
                with self.subTest(function=stub.name):
                    self.assertEqual(stub_parameters(stub), runtime_parameters(function))
                    checked += 1
        self.assertGreater(checked, 0)


if __name__ == "__main__":
    unittest.main()
