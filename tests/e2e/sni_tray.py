#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A StatusNotifier tray for the whole-program tests, on the session bus, and what it shows.

  watcher [--no-host]   runs the StatusNotifierWatcher (a tray, as GNOME's extension or
                        Plasma has one) until killed; prints READY once it owns its name.
                        --no-host: a watcher with no tray behind it, which Qt does not use
  items                 the registered items still on the bus, one a line (SERVICE PATH)
  menu                  the menu of the one item, as a tray opens it: one line an entry,
                        LABEL, then "off" when greyed, "[x]" or "[ ]" for a check item;
                        "---" for a separator
  click LABEL           chooses the entry LABEL of the item's menu, as a click on it does
  tooltip               the title of the item's tool tip
  icon                  a digest of the item's icon (its name and its pixels)
"""
import hashlib
import sys

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"

INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, host):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.host = host
        self.items = []

    # Qt reads the properties through the introspected interface: they must be listed.
    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Either a bus name (the item at the usual path) or a path on the caller's name.
        entry = f"{sender} {service}" if service.startswith("/") else f"{service} /StatusNotifierItem"
        if entry not in self.items:
            self.items.append(entry)
        self.StatusNotifierItemRegistered(entry)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, entry):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }


def run_watcher(host):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, host)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print("READY", flush=True)
    GLib.MainLoop().run()
    del name, watcher


def item(bus):
    watcher = bus.get_object(WATCHER, WATCHER_PATH)
    entries = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPS)
    alive = [e for e in entries if bus.name_has_owner(e.split()[0])]
    return alive


def the_item(bus):
    alive = item(bus)
    if len(alive) != 1:
        sys.exit(f"sni_tray.py: {len(alive)} items are registered")
    service, path = alive[0].split()
    return bus.get_object(service, path), service


def item_property(bus, name):
    obj, _ = the_item(bus)
    return obj.Get(ITEM, name, dbus_interface=PROPS)


def the_menu(bus):
    obj, service = the_item(bus)
    path = obj.Get(ITEM, "Menu", dbus_interface=PROPS)
    return dbus.Interface(bus.get_object(service, path), MENU)


def entries(menu):
    # A tray asks for the menu's state before it draws it.
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    for child in layout[2]:
        ident, props, _ = child
        yield int(ident), props


def describe(props):
    if props.get("type") == "separator":
        return "---"
    words = [str(props.get("label", ""))]
    if not bool(props.get("visible", True)):
        words.append("hidden")
    if not bool(props.get("enabled", True)):
        words.append("off")
    if props.get("toggle-type") == "checkmark":
        words.append("[x]" if int(props.get("toggle-state", 0)) == 1 else "[ ]")
    return " ".join(words)


def main():
    cmd = sys.argv[1] if len(sys.argv) > 1 else ""
    if cmd == "watcher":
        run_watcher(host="--no-host" not in sys.argv[2:])
        return 0
    bus = dbus.SessionBus()
    if cmd == "items":
        for entry in item(bus):
            print(entry)
    elif cmd == "menu":
        for _, props in entries(the_menu(bus)):
            print(describe(props))
    elif cmd == "click":
        menu = the_menu(bus)
        for ident, props in entries(menu):
            if str(props.get("label", "")) == sys.argv[2]:
                menu.Event(ident, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
                return 0
        sys.exit(f"sni_tray.py: no entry {sys.argv[2]}")
    elif cmd == "tooltip":
        print(str(item_property(bus, "ToolTip")[2]))
    elif cmd == "icon":
        digest = hashlib.sha256(str(item_property(bus, "IconName")).encode())
        for width, height, pixels in item_property(bus, "IconPixmap"):
            digest.update(f"{width}x{height}".encode())
            digest.update(bytes(pixels))
        print(digest.hexdigest())
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
