#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""org.freedesktop.Notifications as a desktop runs it, for the whole-program tests: on the
session bus until killed, it appends each Notify to RECORD as one line, the application,
summary and body parted by tabs (tabs and line ends inside them as blanks), and prints
READY once it owns its name.

  notifications.py RECORD
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def flat(text):
    return " ".join(str(text).split())


class Notifications(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, PATH)
        self.record = record
        self.last = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last += 1
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(f"{flat(app)}\t{flat(summary)}\t{flat(body)}\n")
        return self.last

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, id):
        pass

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("test notifications", "zorvik tests", "1", "1.2")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    open(sys.argv[1], "a").close()
    service = Notifications(bus, sys.argv[1])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("READY", flush=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
