#!/usr/bin/python3
"""Opens an enciphered picture on the Viewer page through the accessibility bus and the keyboard only, as a
screen reader's user does: the page is turned by its tab's press action, the file list is given the focus,
Down goes to the picture and Return opens it; the password is typed key by key into the dialog's field, found
by its name, and Return confirms it; the status bar's panels then read the picture's name and size. A second
picture is opened by its list item's press action. Every control of the dialog and of the main window that
a user can reach must have a name. Usage: a11y_viewer.py PASSWORD"""
import re
import subprocess
import sys

import pyatspi

from a11y_run import (Fail, anywhere, children, control, expect_all_named, poll, press, run_driver, states,
                      window)

FIELD = "Password (5 to 30 characters long):"


def key(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def type_text(text):
    # Latin-1 characters are their own keysyms.
    for ch in text:
        key(ord(ch))


def panel_texts(main_window):
    bar = control(main_window, "status bar")
    if bar is None:
        return None
    return [p.name for p in children(bar) if p.getRoleName() == "label"]


def focused(node):
    return pyatspi.STATE_FOCUSED in states(node)


def item(files, name):
    return next((c for c in children(files) if c.name == name), None)


def answer_password(password):
    """Types the password into the dialog's named field and confirms it with Return; the dialog must go."""
    dialog = poll("the password dialog", lambda: window("*DECRYPTION*"))
    if dialog.getRoleName() != "dialog":
        raise Fail("the password dialog is a %s" % dialog.getRoleName())
    field = poll("the password field named %r" % FIELD, lambda: control(dialog, "password text", FIELD))
    expect_all_named("the password dialog", dialog)
    field.queryComponent().grabFocus()
    poll("the password field focused", lambda: True if focused(field) else None)
    type_text(password)
    poll("the working OK", lambda: control(dialog, "push button", "OK", enabled=True))
    key(0xff0d)  # Return
    poll("the dialog closed", lambda: None if window("*DECRYPTION*") else True)


def shown_size(main_window):
    """The shown picture's size as the status bar reads it ("320x240"), or None."""
    return next((t for t in panel_texts(main_window) or [] if re.fullmatch(r"\d+x\d+", t)), None)


def open_viewer_page():
    """The main window, given the keyboard, turned to the Viewer page; its file list once both pictures are in it."""
    main_window = poll("the main window", lambda: window("Quillock"))
    if main_window.getRoleName() != "frame":
        raise Fail("the main window is a %s, not a frame" % main_window.getRoleName())
    # No window manager here: the window is given the keyboard as a window manager gives a new window it. Only
    # now, with the program connected: a client that leaves a server with no other resets it, and a program
    # connecting meanwhile would find no server.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Quillock", "windowfocus", "--sync"],
                   check=True, timeout=60)
    poll("the status bar's panels", lambda: panel_texts(main_window))

    press(poll("the Viewer page's tab", lambda: control(main_window, "page tab", "Viewer")))
    files = poll("the file list", lambda: control(main_window, "list", "Files of the folder"))
    poll("the pictures in the file list",
         lambda: True if item(files, "Alpha.QLP") and item(files, "Photo.QLP") else None)
    expect_all_named("the main window", main_window)
    return main_window, files


def main():
    password = sys.argv[1]
    main_window, files = open_viewer_page()

    # The keyboard alone: the list takes the focus, Down goes to the second picture, Return opens it.
    files.queryComponent().grabFocus()
    poll("the file list focused", lambda: True if focused(files) else None)
    # Given the focus, the list makes its first file the current one, without selecting it.
    alpha = item(files, "Alpha.QLP")
    photo = item(files, "Photo.QLP")
    poll("Alpha.QLP current", lambda: True if focused(alpha) else None)
    key(0xff54)  # Down
    poll("Photo.QLP selected with Down",
         lambda: True if focused(photo) and pyatspi.STATE_SELECTED in states(photo) else None)
    key(0xff0d)  # Return
    answer_password(password)
    shown = poll("the picture's size in the status bar",
                 lambda: panel_texts(main_window) if "320x240" in panel_texts(main_window) else None)
    if "Photo.png" not in shown:
        raise Fail("the status bar does not name the picture: %s" % shown)

    # The other picture by its item's press action, as a switch device gives it. The key may still be held.
    press(alpha)

    def alpha_shown():
        if window("*DECRYPTION*"):
            answer_password(password)
        return True if "200x100" in panel_texts(main_window) else None

    poll("the second picture's size in the status bar", alpha_shown)
    if anywhere("label", "FILE DELETED"):
        raise Fail("the status bar says FILE DELETED")
    print("driver: the pictures were opened through the keyboard and the accessibility tree")


if __name__ == "__main__":
    run_driver(main)
