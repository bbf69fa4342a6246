#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the program's windows say, read through the accessibility bus (AT-SPI), for the
whole-program tests; lib.sh's e2e_accessibility starts the bus and turns Qt's bridge on.

  alert TITLE   the texts of the shown message box named TITLE, one a line (exit 1: none)
  page          the page shown in the main window
  focused       the focused control of the active window, as ROLE:NAME

Only the program's own application ("Zorvik") is looked at.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def has(obj, state):
    return obj.get_state_set().contains(state)


def walk(obj):
    yield obj
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def program():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "Zorvik":
            return app
    sys.exit("ui.py: the program is not on the accessibility bus")


def windows(app):
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if w is not None and has(w, Atspi.StateType.SHOWING):
            yield w


def alert(title):
    found = False
    for w in windows(program()):
        if w.get_role() != Atspi.Role.ALERT or w.get_name() != title:
            continue
        for obj in walk(w):
            if obj.get_role() == Atspi.Role.LABEL and obj.get_name():
                print(obj.get_name())
                found = True
    return 0 if found else 1


def page():
    for w in windows(program()):
        for obj in walk(w):
            if obj.get_role() == Atspi.Role.PAGE_TAB_LIST and has(obj, Atspi.StateType.SHOWING):
                print(obj.get_name())
                return 0
    return 1


def focused():
    for w in windows(program()):
        if not has(w, Atspi.StateType.ACTIVE):
            continue
        last = None
        for obj in walk(w):
            # Qt marks the current page's tab as focused whatever has the focus.
            if has(obj, Atspi.StateType.FOCUSED) and obj.get_role() != Atspi.Role.PAGE_TAB:
                last = obj  # the innermost one comes last
        if last is not None:
            print(f"{last.get_role_name()}:{last.get_name()}")
            return 0
    return 1


def main():
    cmd = sys.argv[1]
    if cmd == "alert":
        return alert(sys.argv[2])
    if cmd == "page":
        return page()
    if cmd == "focused":
        return focused()
    sys.exit(f"ui.py: unknown command {cmd}")


if __name__ == "__main__":
    sys.exit(main())
