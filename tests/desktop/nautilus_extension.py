#!/usr/bin/python3
"""The GNOME Files extension, loaded with the Nautilus 4.0 typelib as nautilus-python loads it, asked for its
menu items for selections of plain files, enciphered files, both, folders and remote files; activating an item
starts the program with the mode and the paths after "--", as separate arguments and never through a shell.

Usage: nautilus_extension.py EXTENSION.py   (exits 77 when the typelib or PyGObject is missing)"""
import importlib.util
import os
import sys
import tempfile
import time

try:
    import gi

    gi.require_version("Nautilus", "4.0")
    from gi.repository import Gio, Nautilus  # noqa: F401
except (ImportError, ValueError) as error:
    print("SKIP: the Nautilus 4.0 typelib cannot be loaded (python3-gi, gir1.2-nautilus-4.0): %s" % error)
    sys.exit(77)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


class FakeFileInfo:
    """What the extension reads of Nautilus.FileInfo."""

    def __init__(self, path, directory=False, scheme="file"):
        self._path, self._directory, self._scheme = path, directory, scheme

    def get_uri_scheme(self):
        return self._scheme

    def get_location(self):
        if self._scheme == "file":
            return Gio.File.new_for_path(self._path)
        return Gio.File.new_for_uri("%s://host%s" % (self._scheme, self._path))

    def is_directory(self):
        return self._directory


spec = importlib.util.spec_from_file_location("quillock_extension", sys.argv[1])
extension = importlib.util.module_from_spec(spec)
spec.loader.exec_module(extension)
providers = [
    cls
    for cls in vars(extension).values()
    if isinstance(cls, type) and issubclass(cls, Nautilus.MenuProvider) and cls is not Nautilus.MenuProvider
]
check(len(providers) == 1, "the extension defines %d menu providers, not one" % len(providers))
provider = providers[0]()
check(os.path.isabs(extension.PROGRAM) and extension.PROGRAM.endswith("/quillock"),
      "the program is named %r, not by its full path" % extension.PROGRAM)

started = []
real_start = extension.start
extension.start = lambda argv: started.append(list(argv))

plain = [FakeFileInfo("/home/ann/a.jpg"), FakeFileInfo("/home/ann/my notes.txt")]
sealed = [FakeFileInfo("/home/ann/Sea.QLP"), FakeFileInfo("/home/ann/notes.qld"), FakeFileInfo("/home/ann/x.QlD")]
odd = [FakeFileInfo("/home/ann/--wipe"), FakeFileInfo("/home/ann/it's \"quoted\" $(id).txt"),
       FakeFileInfo("/home/ann/-reverse")]
folder = [FakeFileInfo("/home/ann/Album", directory=True)]
folder_like_sealed = [FakeFileInfo("/home/ann/Old.QLP", directory=True)]
remote = [FakeFileInfo("/home/ann/a.jpg"), FakeFileInfo("/share/b.QLP", scheme="sftp")]

ALL = ["encrypt", "decrypt", "wipe"]
NOT_DECRYPT = ["encrypt", "wipe"]
cases = [
    ("plain files", plain, NOT_DECRYPT),
    ("enciphered files, any letter case", sealed, ALL),
    ("plain and enciphered files", plain[:1] + sealed, NOT_DECRYPT),
    ("one enciphered file", sealed[:1], ALL),
    ("names like switches and shell words", odd, NOT_DECRYPT),
    ("a folder", folder, NOT_DECRYPT),
    ("a folder named like an enciphered file", folder_like_sealed, NOT_DECRYPT),
    ("a file that is not local", remote, []),
    ("nothing", [], []),
]
labels = {"encrypt": "Encrypt with Quillock", "decrypt": "Decrypt with Quillock", "wipe": "Wipe with Quillock"}
for what, files, modes in cases:
    items = provider.get_file_items(files)
    check(all(isinstance(item, Nautilus.MenuItem) for item in items), what + ": an item is no Nautilus.MenuItem")
    shown = [item.props.label for item in items]
    check(shown == [labels[m] for m in modes], "%s: items %s, expected %s" % (what, shown, [labels[m] for m in modes]))
    check(len({item.props.name for item in items}) == len(items), what + ": two items share a name")
    for item, mode in zip(items, modes):
        del started[:]
        item.activate()
        expected = [extension.PROGRAM, "--" + mode, "--"] + [f.get_location().get_path() for f in files]
        check(started == [expected], "%s, %s: started %s, expected %s" % (what, mode, started, [expected]))

# The real start: a stand-in program records its arguments one a line, as it got them.
with tempfile.TemporaryDirectory() as tmp:
    record = os.path.join(tmp, "arguments")
    program = os.path.join(tmp, "quillock")
    with open(program, "w") as f:
        f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >"%s.part" && mv "%s.part" "%s"\n'
                % (record, record, record))
    os.chmod(program, 0o755)
    extension.PROGRAM = program
    extension.start = real_start
    wipe = [item for item in provider.get_file_items(odd) if item.props.name.endswith("wipe")]
    check(len(wipe) == 1, "no wipe item for the odd names")
    if wipe:
        wipe[0].activate()
        for _ in range(100):
            if os.path.exists(record):
                break
            time.sleep(0.05)
        got = open(record).read().split("\n")[:-1] if os.path.exists(record) else None
        expected = ["--wipe", "--"] + [f.get_location().get_path() for f in odd]
        check(got == expected, "the program got %r, expected %r" % (got, expected))
    extension.start(["/nonexistent/quillock", "--wipe", "--", "/tmp/x"])  # says why, does not raise

if failures:
    sys.exit(1)
print("OK: the extension's items for %d selections" % len(cases))
