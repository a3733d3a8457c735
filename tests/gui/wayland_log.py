#!/usr/bin/python3
"""Reads a Wayland client's own protocol log (WAYLAND_DEBUG=1 on its standard error) for the real-window test
under weston. Object ids are reused once freed, so each question is about the last window whose title matches
the regular expression TITLE.
  wayland_log.py LOG toplevel TITLE      the window's xdg_toplevel id; status 1 when there is none
  wayland_log.py LOG parent TITLE        the xdg_toplevel id the window was given as its parent
  wayland_log.py LOG focused TITLE       status 0 once the keyboard's last focus is on that window
  wayland_log.py LOG count REQUEST       how many requests so named (e.g. xdg_toplevel.move) were sent
  wayland_log.py LOG sent TITLE REQUEST  status 0 once that window's xdg_toplevel sent REQUEST
  wayland_log.py LOG gone TITLE          status 0 once that window's xdg_toplevel was destroyed"""
import re
import sys

NEW_SURFACE = re.compile(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)")
NEW_TOPLEVEL = re.compile(r"-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)")
TITLE = re.compile(r'-> xdg_toplevel@(\d+)\.set_title\("(.*)"\)')
PARENT = re.compile(r"-> xdg_toplevel@(\d+)\.set_parent\(xdg_toplevel@(\d+)\)")
ENTER = re.compile(r"\] wl_keyboard@\d+\.enter\(\d+, wl_surface@(\d+)")


def lines(path):
    with open(path, errors="replace") as f:
        return f.read().splitlines()


def window(log, title):
    """(line index where it was made, wl_surface id, xdg_toplevel id) of the last toplevel whose title holds
    title."""
    surfaces = {}  # xdg_surface id -> wl_surface id, as last made
    toplevels = {}  # xdg_toplevel id -> (line index, wl_surface id), as last made
    found = None
    for i, line in enumerate(log):
        m = NEW_SURFACE.search(line)
        if m:
            surfaces[m.group(1)] = m.group(2)
            continue
        m = NEW_TOPLEVEL.search(line)
        if m:
            toplevels[m.group(2)] = (i, surfaces.get(m.group(1)))
            continue
        m = TITLE.search(line)
        if m and re.search(title, m.group(2)):
            found = (*toplevels.get(m.group(1), (i, None)), m.group(1))
    return found


def main():
    path, question = sys.argv[1], sys.argv[2]
    log = lines(path)
    if question == "count":
        name = re.escape(sys.argv[3].split(".", 1)[1])
        print(sum(1 for line in log if re.search(r"-> xdg_toplevel@\d+\." + name + r"\(", line)))
        return 0
    found = window(log, sys.argv[3])
    if found is None:
        return 1
    start, surface, toplevel = found
    after = log[start:]
    if question == "toplevel":
        print(toplevel)
        return 0
    if question == "parent":
        for line in after:
            m = PARENT.search(line)
            if m and m.group(1) == toplevel:
                print(m.group(2))
                return 0
        return 1
    if question == "focused":
        entered = [m.group(1) for m in (ENTER.search(line) for line in after) if m]
        return 0 if entered and entered[-1] == surface else 1
    if question == "sent":
        marker = "-> xdg_toplevel@%s.%s(" % (toplevel, sys.argv[4])
        return 0 if any(marker in line for line in after) else 1
    if question == "gone":
        marker = "-> xdg_toplevel@%s.destroy(" % toplevel
        return 0 if any(marker in line for line in after) else 1
    raise SystemExit("wayland_log.py: unknown question %s" % question)


if __name__ == "__main__":
    sys.exit(main())
