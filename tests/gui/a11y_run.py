#!/usr/bin/python3
"""Drives a whole encipher run through the accessibility bus only, as an assistive tool does: the double
arrow's question is answered NO, the rows it added are removed with the left arrow, the file is added with
the single arrow, the work list is read, OK is pressed, the password dialog's boxes are filled and its OK
pressed. Every control of each dialog met must have a name. Usage: a11y_run.py FILE (the program shows FILE's
folder)"""
import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "QLK32"
PASSWORD = "access pw 1"


class Fail(Exception):
    pass


def poll(what, find, timeout=60.0):
    """Calls find until it gives something other than None; a control that goes away while it is read
    (a GError) only means: read again."""
    end = time.monotonic() + timeout
    while True:
        try:
            found = find()
            if found is not None:
                return found
        except (GLib.GError, LookupError, AttributeError):
            pass
        if time.monotonic() > end:
            raise Fail("not found within %g s: %s" % (timeout, what))
        time.sleep(0.1)


def children(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def states(node):
    return set(node.getState().getStates())


def showing(node):
    return pyatspi.STATE_SHOWING in states(node)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    return next((a for a in children(desktop) if a.name == APPLICATION), None)


def control(root, role, name=None, enabled=False):
    """The showing control of that role and name under root (only an enabled one if asked)."""
    for node in walk(root):
        if node.getRoleName() == role and (name is None or node.name == name) and showing(node) and (
                not enabled or pyatspi.STATE_ENABLED in states(node)):
            return node
    return None


def window(name_part):
    """The top-level window (a frame or a dialog) whose name holds name_part."""
    app = application()
    if app is None:
        return None
    return next((w for w in children(app) if name_part in w.name and showing(w)), None)


def press(node):
    """The press action, as a switch device or a screen reader gives it; fails when the control offers none."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Fail("%s %r offers no Press action, only %s" % (node.getRoleName(), node.name, names))
    action.doAction(names.index("Press"))


def select_row(view, name):
    """Selects the row of a list, a table or a tree that has a cell so named, through the view's table."""
    table = view.queryTable()
    for row in range(table.nRows):
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(row, column)
            if cell is not None and cell.name == name:
                table.addRowSelection(row)
                return True
    return None


def cells(view):
    return [c.name for c in walk(view) if c is not view]


def push_button(what, root, name, enabled=False):
    """Waits for the showing control so named under root (any of the program's windows when root is None),
    which must be a push button: a filler is what a drawn button was before it told assistive tools more."""
    def find():
        roots = [root] if root is not None else list(children(application()))
        for r in roots:
            for node in walk(r):
                if node.name == name and showing(node) and (
                        not enabled or pyatspi.STATE_ENABLED in states(node)):
                    return node
        return None

    node = poll(what, find)
    if node.getRoleName() != "push button":
        raise Fail("%s %r is a %s, not a push button" % (what, name, node.getRoleName()))
    return node


def anywhere(role, name):
    """The showing control of that role and name in any of the program's windows."""
    app = application()
    if app is None:
        return None
    for w in children(app):
        found = control(w, role, name)
        if found is not None:
            return found
    return None


# The roles of what a user reaches and works: each needs a name a screen reader can say. (A title bar is a
# "text" to AT-SPI.)
CONTROLS = {"push button", "check box", "radio button", "password text", "text", "combo box", "list",
            "list item", "page tab", "link", "tree", "table", "slider", "spin button", "menu item"}


def unnamed_controls(root):
    return ["%s in %r" % (n.getRoleName(), n.parent.name if n.parent else "") for n in walk(root)
            if n.getRoleName() in CONTROLS and showing(n) and not n.name]


def expect_all_named(what, root):
    unnamed = unnamed_controls(root)
    if unnamed:
        raise Fail("%s has controls without a name: %s" % (what, ", ".join(unnamed)))


def run_driver(main):
    """Runs a driver's main; a Fail ends it with its words and status 1."""
    try:
        main()
    except Fail as e:
        print("FAIL: %s" % e)
        sys.exit(1)


def window_of(node):
    """The dialog, alert box or frame that holds a control."""
    while node is not None and node.getRoleName() not in ("dialog", "alert", "frame"):
        node = node.parent
    return node


def main():
    file_name = sys.argv[1]
    main_window = poll("the main window", lambda: window("Quillock"))
    files = poll("the file list", lambda: control(main_window, "list", "Files of the folder"))
    work_list = poll("the work list", lambda: control(main_window, "tree", "Work list"))

    # The double arrow asks whether to take the sub-folders too: the box's answers are push buttons, and NO
    # adds the folder's own files only.
    press(push_button("the double arrow", main_window, "Add all files of the folder"))
    question = poll("the question", lambda: anywhere("label", "Include Sub-Directories ?"))
    expect_all_named("the question", window_of(question))
    for answer in ("YES", "NO", "Cancel"):
        push_button("the question's answer", None, answer)
    press(push_button("the question's answer", None, "NO"))
    poll("the question answered", lambda: None if anywhere("push button", "NO") else True)
    poll("%s in the work list after NO" % file_name, lambda: True if file_name in cells(work_list) else None)

    # Emptied again with the left arrow, then the one file added with the single arrow.
    poll("a row selected", lambda: select_row(work_list, file_name))
    press(push_button("the left arrow", main_window, "Remove the selected rows"))
    poll("the work list emptied", lambda: None if file_name in cells(work_list) else True)
    poll("%s in the file list" % file_name, lambda: select_row(files, file_name))
    press(push_button("the arrow", main_window, "Add the selected files"))
    poll("%s in the work list" % file_name, lambda: True if file_name in cells(work_list) else None)

    press(push_button("OK", main_window, "OK", enabled=True))
    dialog = poll("the password dialog", lambda: window("*ENCRYPTION*"))

    def password_boxes():
        boxes = [n for n in walk(dialog) if n.getRoleName() == "password text"]
        return boxes if len(boxes) == 2 else None

    boxes = poll("two password boxes", password_boxes)
    # Each box is called by the words beside it.
    names = [box.name for box in boxes]
    if names != ["Password (5 to 30 characters long):", "Repeat It for verification:"]:
        raise Fail("the password boxes are named %s" % names)
    for choice in ("Keep original files", "Strong format"):
        poll("the check box %r" % choice, lambda: control(dialog, "check box", choice))
    expect_all_named("the encryption dialog", dialog)
    for box in boxes:
        box.queryEditableText().setTextContents(PASSWORD)
    # The dialog judges its input when a key is let go in a box, so filled boxes leave the greyed OK (which the
    # tool hears unavailable) until then; the tool lets one go as an on-screen keyboard does.
    if control(dialog, "push button", "OK", enabled=True) is not None:
        raise Fail("a working OK before any key was let go")
    boxes[1].queryComponent().grabFocus()
    poll("the second box focused", lambda: True if pyatspi.STATE_FOCUSED in states(boxes[1]) else None)
    pyatspi.Registry.generateKeyboardEvent(0xff57, None, pyatspi.KEY_SYM)  # End
    press(push_button("the dialog's working OK", dialog, "OK", enabled=True))
    poll("the dialog closed", lambda: None if window("*ENCRYPTION*") else True)
    # While the run works, OK shows Stop; the file itself is checked on disk by the caller.
    poll("the run ended", lambda: None if control(main_window, "push button", "Stop") else True, 60)
    print("driver: the run was given through the accessibility tree", flush=True)


if __name__ == "__main__":
    run_driver(main)
