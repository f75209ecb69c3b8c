"""The class registration entries the server writes with -RegServer: one
text file per class under $XDG_DATA_HOME/tessel/ (default
~/.local/share/tessel/), or under tessel/ of a system data directory
($XDG_DATA_DIRS, default /usr/local/share:/usr/share) for a system-wide
installation; one entry a line, fields separated by one space:

    progid <programmatic id> <executable>
    clsid <class id> <programmatic id> <executable>
    typelib <library id> <major.minor> <locale> <executable>
    interface <interface id> <interface name>
"""

import os


def data_home():
    home = os.environ.get("XDG_DATA_HOME", "")
    if os.path.isabs(home):
        return home
    return os.path.join(os.path.expanduser("~"), ".local", "share")


def search_path():
    """Where a class is looked for, in order: the user's data home, so that a
    per-user -RegServer wins, then each absolute system data directory."""
    dirs = os.environ.get("XDG_DATA_DIRS", "") or "/usr/local/share:/usr/share"
    return [data_home()] + [d for d in dirs.split(":") if os.path.isabs(d)]


def _normal_id(text):
    text = text.strip().upper()
    if text.startswith("{") and text.endswith("}"):
        text = text[1:-1]
    return text


def find_prog_id(key):
    """The programmatic id registered under `key` (a programmatic id, or a
    class id with or without braces, any letter case); None when none is."""
    for folder in search_path():
        found = _find_in(os.path.join(folder, "tessel"), key)
        if found is not None:
            return found
    return None


def _find_in(folder, key):
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return None
    for name in names:
        if not name.endswith(".reg"):
            continue
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            continue
        for line in lines:
            fields = line.split(" ")
            if fields[0] == "progid" and len(fields) >= 3 and fields[1] == key:
                return fields[1]
            if (fields[0] == "clsid" and len(fields) >= 4
                    and _normal_id(fields[1]) == _normal_id(key)):
                return fields[2]
    return None
