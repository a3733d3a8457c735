#!/usr/bin/python3
"""The viewer's dialogs as a user meets them, through the accessibility bus and the keyboard only: a password
typed with a typo gets its "BAD KEY!" box, answered with its OK; a second start while the password dialog is
open hands its picture to this window and ends, leaving that one dialog to be answered, after which both
pictures are shown; a key put off (as when its life runs out) is asked for again at the next picture.
Usage: a11y_trials.py PASSWORD QUILLOCK (run in the pictures' folder)"""
import os
import subprocess
import sys

from a11y_run import (Fail, application, children, control, poll, press, run_driver, showing, walk, window,
                      window_of)
from a11y_viewer import answer_password, item, open_viewer_page, panel_texts, shown_size


def box_saying(start):
    """The label of a box that begins with start, in any of the program's windows."""
    app = application()
    if app is None:
        return None
    for w in children(app):
        for node in walk(w):
            if node.getRoleName() == "label" and node.name.startswith(start):
                return node
    return None


def password_dialogs():
    return [w for w in children(application()) if "*DECRYPTION*" in w.name and showing(w)]


def main():
    password, gui = sys.argv[1], sys.argv[2]
    main_window, files = open_viewer_page()
    photo = item(files, "Photo.QLP")

    # A typo: the box says so, its OK closes it, and no picture is shown.
    press(photo)
    answer_password(password + "x")
    bad = poll("the BAD KEY! box", lambda: box_saying("BAD KEY! "))
    if not bad.name.endswith("Photo.QLP"):
        raise Fail("the box does not name the file: %r" % bad.name)
    box = window_of(bad)
    press(poll("the box's OK", lambda: control(box, "push button", "OK")))
    poll("the box closed", lambda: None if box_saying("BAD KEY! ") else True)
    if shown_size(main_window):
        raise Fail("a picture is shown after a wrong password: %s" % panel_texts(main_window))

    # A second start while the password dialog is open: it hands its picture over and ends; the one dialog
    # stays, and once it is answered both pictures are shown in turn, the handed one last.
    press(photo)
    poll("the password dialog", lambda: window("*DECRYPTION*"))
    second = subprocess.run([gui, os.path.abspath("Alpha.QLP")], timeout=60,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if second.returncode != 0:
        raise Fail("the second start ended with %d: %s" % (second.returncode, second.stdout))
    if len(password_dialogs()) != 1:
        raise Fail("%d password dialogs are open after the second start" % len(password_dialogs()))
    answer_password(password)
    poll("the handed picture shown after the first", lambda: True if shown_size(main_window) == "200x100" else None)
    if password_dialogs():
        raise Fail("the key was asked again for the handed picture")

    # The key put off: the picture goes, and the next one asks for the password again.
    press(poll("the key's button", lambda: control(main_window, "push button", "Put the Key off")))
    poll("the picture cleared", lambda: None if shown_size(main_window) else True)
    press(photo)
    answer_password(password)
    poll("the picture shown with the key typed again",
         lambda: True if shown_size(main_window) == "320x240" else None)
    print("driver: a typo, a second start during the dialog and a key put off went as a user expects")


if __name__ == "__main__":
    run_driver(main)
