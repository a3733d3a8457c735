#!/usr/bin/env python3
# Renames each use of a deprecated function that a build's log points at to the name its deprecation message
# gives ([[deprecated("NewName")]] on the old name): the mechanical half of renaming an API, replayable on
# another branch. Usage: build with the old names deprecated, keep the log, then
#   tools/rename-deprecated.py build.log [path-prefix]
# and only files under path-prefix (absolute) are touched. A line it cannot place is printed, not guessed.
import re
import sys

WARNING = re.compile(r"^(/[^:]+):(\d+):(\d+): warning: ‘[^’]*?(\w+)\([^’]*’ is deprecated: (\w+) "
                     r"\[-Wdeprecated-declarations\]")

def main():
    log = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
    only = sys.argv[2] if len(sys.argv) > 2 else "/"
    edits = {}
    for line in log:
        m = WARNING.match(line)
        if m and m.group(1).startswith(only):
            edits.setdefault(m.group(1), set()).add((int(m.group(2)), int(m.group(3)), m.group(4), m.group(5)))
    for path, uses in sorted(edits.items()):
        lines = open(path, encoding="utf-8").read().split("\n")
        # Right to left on a line, so that a rename does not move the columns of the others.
        for number, column, old, new in sorted(uses, key=lambda u: (u[0], -u[1])):
            text = lines[number - 1]
            end = column - 1  # the compiler points at the "(" after the name
            start = end - len(old)
            if text[start:end] != old:
                hits = [h.start() for h in re.finditer(r"\b" + old + r"\(", text)]
                if len(hits) != 1:
                    if not re.search(r"\b" + new + r"\(", text):
                        print(f"not placed: {path}:{number}:{column} {old} -> {new}: {text.strip()}")
                    continue
                start, end = hits[0], hits[0] + len(old)
            lines[number - 1] = text[:start] + new + text[end:]
        open(path, "w", encoding="utf-8").write("\n".join(lines))
        print(f"{path}: {len(uses)}")

if __name__ == "__main__":
    main()
