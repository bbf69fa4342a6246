#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the program's windows say, read through the accessibility bus (AT-SPI), for the
whole-program tests; lib.sh's e2e_accessibility starts the bus and turns Qt's bridge on.

  alert TITLE   the texts of the shown message box named TITLE, one a line (exit 1: none)
  page          the page shown in the main window
  focused       the focused control of the active window, as ROLE:NAME
  focus ROLE NAME
                gives the focus to the shown control ROLE:NAME (exit 1: none took it)
  items NAME    the lines of the shown list named NAME, one a line
  tabs          the main window's page tabs, one a line: the caption, its width (in the
                window's own pixels) and whether all of it is in sight (seen or hidden),
                parted by tabs
  audit TITLE [--buttons]
                what a screen reader or the keyboard misses in the shown window named TITLE
                (the active one of them, if several): a control that takes the focus with no
                name, an accelerator (Alt and a letter) that two controls have, and with
                --buttons a button with none. One a line; exit 1 when there is any.

Only the program's own application ("Zorvik") is looked at.
"""
import re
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
        for obj in shown(w):
            # Qt marks the current page's tab, and a list's current line, as focused whatever
            # has the focus.
            if not has(obj, Atspi.StateType.FOCUSED) or obj.get_role() == Atspi.Role.PAGE_TAB:
                continue
            if obj.get_role() == Atspi.Role.LIST_ITEM and not has(obj.get_parent(),
                                                                  Atspi.StateType.FOCUSED):
                continue
            last = obj  # the innermost one comes last
        if last is not None:
            print(f"{last.get_role_name()}:{last.get_name()}")
            return 0
    return 1


def shown(obj):
    """The object and what is shown within it; a page not on show is left out whole."""
    if not has(obj, Atspi.StateType.SHOWING):
        return
    yield obj
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield from shown(child)


def main_window():
    for w in windows(program()):
        for obj in walk(w):
            if obj.get_role() == Atspi.Role.PAGE_TAB_LIST:
                return w
    sys.exit("ui.py: the main window is not shown")


def focus(role, name):
    for w in windows(program()):
        for obj in shown(w):
            if obj.get_role_name() == role and obj.get_name() == name:
                return 0 if Atspi.Component.grab_focus(obj) else 1
    return 1


def items(name):
    for w in windows(program()):
        for obj in shown(w):
            if obj.get_role() == Atspi.Role.LIST and obj.get_name() == name:
                for i in range(obj.get_child_count()):
                    item = obj.get_child_at_index(i)
                    if item is not None and item.get_role() == Atspi.Role.LIST_ITEM:
                        print(item.get_name())
                return 0
    return 1


def tabs():
    for bar in walk(main_window()):
        if bar.get_role() != Atspi.Role.PAGE_TAB_LIST:
            continue
        room = Atspi.Component.get_extents(bar, Atspi.CoordType.SCREEN)
        for i in range(bar.get_child_count()):
            tab = bar.get_child_at_index(i)
            if tab is None or tab.get_role() != Atspi.Role.PAGE_TAB:
                continue
            box = Atspi.Component.get_extents(tab, Atspi.CoordType.SCREEN)
            seen = room.x <= box.x and box.x + box.width <= room.x + room.width
            print(f"{tab.get_name()}\t{box.width}\t{'seen' if seen else 'hidden'}")
        return 0
    return 1


BUTTONS = (Atspi.Role.PUSH_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON)


def accelerators(obj):
    """The Alt+letter keys of the object's actions, as Qt gives them: a button's own, and an
    edit's from the label it is the buddy of."""
    keys = set()
    if "Action" not in obj.get_interfaces():
        return keys
    for i in range(Atspi.Action.get_n_actions(obj)):
        for key in re.findall(r"(?i)\balt\+(\w)\b", Atspi.Action.get_key_binding(obj, i) or ""):
            keys.add(f"Alt+{key.upper()}")
    return keys


def audit(title, buttons):
    candidates = [w for w in windows(program()) if w.get_name() == title]
    active = [w for w in candidates if has(w, Atspi.StateType.ACTIVE)]
    if len(active) == 1:
        window = active[0]
    elif len(candidates) == 1:
        window = candidates[0]
    else:
        sys.exit(f"ui.py: no one shown window named {title}")
    problems = []
    owners = {}
    for obj in shown(window):
        what = f"{obj.get_role_name()}:{obj.get_name()}"
        if has(obj, Atspi.StateType.FOCUSABLE) and not obj.get_name():
            problems.append(f"no name: {obj.get_role_name()} in {obj.get_parent().get_role_name()}:"
                            f"{obj.get_parent().get_name()}")
        keys = accelerators(obj)
        for key in keys:
            owners.setdefault(key, []).append(what)
        # The arrows of a tab bar that scrolls are the notebook's, not the window's.
        in_tabs = obj.get_parent().get_role() == Atspi.Role.PAGE_TAB_LIST
        if buttons and obj.get_role() in BUTTONS and not keys and not in_tabs:
            problems.append(f"no accelerator: {what}")
    for key, who in sorted(owners.items()):
        if len(who) > 1:
            problems.append(f"{key} twice: {', '.join(who)}")
    for p in problems:
        print(p)
    return 1 if problems else 0


def main():
    cmd = sys.argv[1]
    if cmd == "alert":
        return alert(sys.argv[2])
    if cmd == "page":
        return page()
    if cmd == "focused":
        return focused()
    if cmd == "focus":
        return focus(sys.argv[2], sys.argv[3])
    if cmd == "items":
        return items(sys.argv[2])
    if cmd == "tabs":
        return tabs()
    if cmd == "audit":
        return audit(sys.argv[2], "--buttons" in sys.argv[3:])
    sys.exit(f"ui.py: unknown command {cmd}")


if __name__ == "__main__":
    sys.exit(main())
