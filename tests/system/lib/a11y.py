"""Reads and presses the real program's widgets through the accessibility bus.

Usage (run with /usr/bin/python3, which has the pyatspi bindings):
  a11y.py show WINDOW             what the window with this title shows, one
                                  widget per line: "label: <text>",
                                  "push button: <text>" (" (default)" for the
                                  default button), "list:" followed by its
                                  "  item: <text>" lines, "cell: <text>".
                                  Hidden widgets and the menus are left out.
  a11y.py cells WINDOW            the names of every table cell and list item
                                  of the window, scrolled out of sight or not,
                                  one a line, tabs shown as \\t.
  a11y.py press WINDOW NAME...    presses the widget reached by following the
                                  names from the window down, e.g. "Log"
                                  "Analyser" for that menu entry.
  a11y.py where WINDOW NAME       "x y width height" of the first visible
                                  widget with this text, in screen pixels.

The program registers on the bus a moment after its window shows: press and
where look again for up to 20 seconds; show prints what is there now and the
caller waits for the lines it expects.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

APP = "Sentello"
SHOWN_ROLES = {
    pyatspi.ROLE_LABEL: "label",
    pyatspi.ROLE_PUSH_BUTTON: "push button",
    pyatspi.ROLE_TABLE_CELL: "cell",
}


def children(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def windows(title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != APP:
            continue
        for window in children(app):
            if window.name == title:
                yield window


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def show(node, out, indent=""):
    role = node.getRole()
    if role == pyatspi.ROLE_MENU_BAR or not showing(node):
        return
    if role in SHOWN_ROLES:
        line = f"{indent}{SHOWN_ROLES[role]}: {node.name}"
        if node.getState().contains(pyatspi.STATE_IS_DEFAULT):
            line += " (default)"
        out.append(line)
    elif role == pyatspi.ROLE_LIST:
        out.append(f"{indent}list:")
        indent += "  "
    elif role == pyatspi.ROLE_LIST_ITEM:
        out.append(f"{indent}item: {node.name}")
    for child in children(node):
        show(child, out, indent)


def cells(node, out):
    if node.getRole() in (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM):
        out.append(node.name.replace("\t", "\\t"))
    for child in children(node):
        cells(child, out)


def find_path(node, names):
    """The first node, depth first, reached by matching the names in turn."""
    if node.name == names[0]:
        names = names[1:]
        if not names:
            return node
    for child in children(node):
        found = find_path(child, names)
        if found is not None:
            return found
    return None


def find_visible(node, name):
    if not showing(node):
        return None
    if node.name == name:
        return node
    for child in children(node):
        found = find_visible(child, name)
        if found is not None:
            return found
    return None


def look_for(title, search):
    deadline = time.monotonic() + 20
    while True:
        for window in windows(title):
            found = search(window)
            if found is not None:
                return found
        if time.monotonic() > deadline:
            sys.exit(f"a11y: nothing found in the window {title!r}")
        time.sleep(0.1)


def press(title, names):
    node = look_for(title, lambda window: find_path(window, names))
    action = node.queryAction()
    index = next((i for i in range(action.nActions) if action.getName(i) in ("Press", "press")), 0)
    # A press that opens a modal box answers only once the box is closed: the
    # press has been delivered, so a missing answer is no failure.
    Atspi.set_timeout(1500, -1)
    try:
        action.doAction(index)
    except GLib.Error as error:
        if "reply" not in str(error):
            raise


def where(title, name):
    node = look_for(title, lambda window: find_visible(window, name))
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print(extents.x, extents.y, extents.width, extents.height)


def main(argv):
    if len(argv) >= 2 and argv[0] == "show":
        out = []
        for window in windows(argv[1]):
            show(window, out)
        print("\n".join(out))
    elif len(argv) == 2 and argv[0] == "cells":
        out = []
        for window in windows(argv[1]):
            cells(window, out)
        for line in out:
            print(line)
    elif len(argv) >= 3 and argv[0] == "press":
        press(argv[1], argv[2:])
    elif len(argv) == 3 and argv[0] == "where":
        where(argv[1], argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
