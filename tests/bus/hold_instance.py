#!/usr/bin/python3
"""Creates one instance on the bus at argv[1], writes its path to argv[2]
and waits to be killed."""
import sys
import time

import dbus

conn = dbus.bus.BusConnection(sys.argv[1])
factory = conn.get_object("TesselServer16.tessel", "/TesselServer16/tessel")
path = factory.CreateInstance(dbus_interface="TesselServer16.ClassFactory")
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(path))
import os
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
while True:
    time.sleep(60)
