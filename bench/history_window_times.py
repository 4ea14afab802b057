"""Times the real history window's periods through the accessibility bus.

Usage (run with /usr/bin/python3, which has the pyatspi bindings, with
DISPLAY and the session bus of the running program):
  history_window_times.py ROUNDS
For "Tout le journal" and "30 jours" chosen in turn on the keyboard, ROUNDS
times each, prints the time from the key to the table settled: the line
"Lecture du journal…" shown, then gone.
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402

APP = "Sentello"
TITLE = "Historique"
READING = "Lecture du journal…"


def children(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def window():
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP:
                for win in children(app):
                    if win.name == TITLE:
                        return win
        time.sleep(0.1)
    sys.exit(f"no window {TITLE!r}")


def widgets(node, role, out):
    """Every widget of the role, the table's cells left out (a thousand rows)."""
    if node.getRole() == role:
        out.append(node)
    if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
        return out
    for child in children(node):
        widgets(child, role, out)
    return out


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def wait_until(test, seconds, what, said=lambda: ""):
    deadline = time.monotonic() + seconds
    while not test():
        if time.monotonic() > deadline:
            sys.exit(f"timed out waiting for {what} {said()}")
        time.sleep(0.002)


def settle(node):
    """Waits until the program answers at once again: the accessibility
    events of a table filled anew can keep it busy after the reading, and a
    key sent meanwhile would be timed with them."""
    calm = 0
    deadline = time.monotonic() + 120
    while calm < 20 and time.monotonic() < deadline:
        start = time.monotonic()
        node.name
        calm = calm + 1 if time.monotonic() - start < 0.005 else 0
        time.sleep(0.01)


def main(rounds):
    win = window()
    # The first reading is over once the source is said.
    wait_until(lambda: any(showing(l) and l.name.startswith("Source : ")
                           for l in widgets(win, pyatspi.ROLE_LABEL, [])), 120, "the first reading")

    def reading():
        # Looked for afresh each time: the bridge may give a widget a new
        # accessible object.
        return any(l.name == READING and showing(l) for l in widgets(win, pyatspi.ROLE_LABEL, []))
    chooser = widgets(win, pyatspi.ROLE_COMBO_BOX, [])[0]
    # The keys go to the focused window (there is no window manager), and
    # in it to the period chooser.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + TITLE + "$",
                    "windowfocus", "--sync"], check=True)
    chooser.queryComponent().grabFocus()
    wait_until(lambda: chooser.getState().contains(pyatspi.STATE_FOCUSED), 20, "the period chooser's focus")
    # From "7 jours", the window's first period: the long periods only, each
    # reading long enough for the bus to see its line (a short one can come
    # and go between two looks; bench_store times them offscreen).
    steps = [("End", "Tout le journal"), ("Up", "30 jours")] * rounds
    for key, period in steps:
        settle(chooser)
        start = time.monotonic()
        subprocess.run(["xdotool", "key", key], check=True)
        wait_until(reading, 30, f"{period}: the reading to start",
                   lambda: f"(chooser on {chooser.name!r}, focused: {chooser.getState().contains(pyatspi.STATE_FOCUSED)})")
        wait_until(lambda: not reading(), 120, f"{period}: the reading to end")
        print(f"  {period:<16} {1000 * (time.monotonic() - start):7.0f} ms", flush=True)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 3)
