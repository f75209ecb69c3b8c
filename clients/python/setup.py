# For a python3 with setuptools but without the wheel package, which pip
# needs to build: `python3 setup.py install` (the metadata is in
# pyproject.toml).
from setuptools import setup

setup()
