#!/usr/bin/env python3
"""What a power cut could leave of a run, at every point where it could come, and whether nothing is lost then.

The run went through recording_fs, whose history lists, in the order served, every request that changed what a
disk keeps and every sync. The persistence model, that of a disk that keeps only what was made durable:
  - a file's data written since its last fsync or fdatasync may be lost, or cut at a page (the first pages of
    the new content kept over the rest of the old);
  - a folder's entry changes since its last fsync may be lost in any subset (each name keeps either the entry it
    had at the folder's last sync or the one it has now; a rename is two such names);
  - what was durable when the run began stays.
A cut at a point keeps the requests before it and loses whatever the model lets go of what was not made durable
by then. The points tried: just before each sync (a cut at the k-th sync point), and at a request drawn between
each sync and the next; where there are more sync points than --cuts, a sample of them (seeded). At each point
several worlds are made: the oldest (every unsynced change lost), the newest names over the oldest data, and
--worlds random ones (each name, and each file's cut page, drawn).

In each world, for the batch's originals (--manifest: sha256 and name of each plain file):
  encrypt, decrypt: each original is whole under its name, or a twin of it is whole (its name, or that name with
                    "~N" when it was taken): `quillock-cli check` accepts it and it deciphers (--keep, in a
                    scratch folder) to the original under its name;
  wipe:             no name but the original's own holds an original's content (a wipe name never does);
  encrypt, wipe:    an original's name is changed or removed only once its overwrite is durable (no plain block
                    is left in the disk's free space).
Any name outside the batch's own, its twins' and the program's temporary names fails the world too, and so does
a run that ended with a name or a file's data not yet durable.
Prints one line: "CUTS cut points, WORLDS worlds, FILES files checked, LOST lost", and each problem; exit 1 when
any world failed.
"""
import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys
import urllib.parse

PAGE = 4096


def unescape(field):
    return urllib.parse.unquote_to_bytes(field)


def read_history(path, first, last):
    events = []
    with open(path, "rb") as f:
        for number, line in enumerate(f, 1):
            if number < first or (last and number > last):
                continue
            fields = line.rstrip(b"\n").split(b"\t")
            events.append([fields[0].decode()] + fields[1:])
    return events


class State:
    """The files and the one folder of a run: what each holds now and what was made durable."""

    def __init__(self, initial, folder):
        self.folder = folder  # the folder's path on the mount, bytes, without a trailing slash
        self.data = {}  # id -> bytearray, now
        self.durable = {}  # id -> bytes, at the last sync
        self.names = {}  # name -> id, now
        self.durable_names = {}  # name -> id, at the folder's last sync
        self.next_id = 0
        self.first_names = {}  # id -> the name it had when the run began
        for name in sorted(os.listdir(initial)):
            with open(os.path.join(initial, name), "rb") as f:
                content = f.read()
            i = self.new(content)
            self.durable[i] = content
            self.names[os.fsencode(name)] = i
            self.first_names[i] = os.fsencode(name)
        self.durable_names = dict(self.names)

    def new(self, content=b""):
        i = self.next_id
        self.next_id += 1
        self.data[i] = bytearray(content)
        self.durable[i] = b""
        return i

    def name_of(self, path):
        """The name in the folder that a path on the mount gives, or None for a path elsewhere."""
        folder, _, name = path.rpartition(b"/")
        return name if folder == self.folder else None

    def file(self, path):
        name = self.name_of(path)
        return self.names.get(name) if name is not None else None

    def apply(self, event):
        op, args = event[0], [unescape(a) for a in event[1:]]
        if op == "C":
            name = self.name_of(args[0])
            if name is not None:
                self.names[name] = self.new()
        elif op == "W":
            i = self.file(args[0])
            if i is None:
                return
            offset, length, at = int(args[1]), int(args[2]), int(args[3])
            content = self.data[i]
            if len(content) < offset:
                content.extend(b"\0" * (offset - len(content)))
            content[offset:offset + length] = self.payload[at:at + length]
        elif op == "T":
            i = self.file(args[0])
            if i is not None:
                size = int(args[1])
                content = self.data[i]
                if len(content) > size:
                    del content[size:]
                else:
                    content.extend(b"\0" * (size - len(content)))
        elif op == "A":
            i = self.file(args[0])
            if i is not None and len(self.data[i]) < int(args[1]):
                self.data[i].extend(b"\0" * (int(args[1]) - len(self.data[i])))
        elif op == "F":
            i = self.file(args[0])
            if i is not None:
                self.durable[i] = bytes(self.data[i])
        elif op == "D":
            if args[0] == self.folder:
                self.durable_names = dict(self.names)
        elif op == "R":
            source, target = self.name_of(args[0]), self.name_of(args[1])
            i = self.names.pop(source, None) if source is not None else None
            if target is not None and i is not None:
                self.names[target] = i
        elif op == "L":
            source, target = self.name_of(args[0]), self.name_of(args[1])
            if source in self.names and target is not None:
                self.names[target] = self.names[source]
        elif op == "U":
            name = self.name_of(args[0])
            if name is not None:
                self.names.pop(name, None)

    def world(self, kind, rng):
        """The folder as a power cut could leave it: name -> bytes."""
        names = {}
        for name in set(self.names) | set(self.durable_names):
            old, new = self.durable_names.get(name), self.names.get(name)
            chosen = old if kind == "oldest" else new if kind == "newest names" else rng.choice((old, new))
            if chosen is not None:
                names[name] = chosen
        world = {}
        for name, i in names.items():
            old, new = self.durable[i], bytes(self.data[i])
            if old == new or kind in ("oldest", "newest names"):
                world[name] = old
                continue
            choice = rng.randrange(3)
            if choice == 0:
                world[name] = old
            elif choice == 1:
                world[name] = new
            else:
                # Cut at a page: the first pages of the new content, the rest of the old, the old length or the new.
                pages = (max(len(new), len(old)) + PAGE - 1) // PAGE
                cut = rng.randrange(pages + 1) * PAGE
                size = rng.choice((len(old), len(new)))
                world[name] = (new[:cut] + old[cut:])[:size].ljust(size, b"\0")
        return world


def sha(content):
    return hashlib.sha256(content).hexdigest()


class TwinJudge:
    """Whether an enciphered file is whole and deciphers to its original: quillock-cli check, then decrypt
    --keep in a scratch folder; remembered by content."""

    def __init__(self, cli, password_file, scratch):
        self.cli, self.password_file, self.scratch = cli, password_file, scratch
        self.known = {}  # (twin name, sha) -> (original name, sha of the restored file) or None

    def judge(self, twins):
        """twins: name -> bytes. Returns name -> (restored name, restored sha) or None."""
        todo = {(n, sha(c)): c for n, c in twins.items() if (n, sha(c)) not in self.known}
        if todo:
            shutil.rmtree(self.scratch, ignore_errors=True)
            paths = {}
            for k, (key, content) in enumerate(todo.items()):
                folder = os.path.join(self.scratch, str(k))
                os.makedirs(folder)
                path = os.path.join(folder, os.fsdecode(key[0]))
                with open(path, "wb") as f:
                    f.write(content)
                paths[key] = path
            accepted = set()
            with open(self.password_file, "rb") as password:
                out = subprocess.run([self.cli, "check", "--password-stdin"] + list(paths.values()), stdin=password,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True).stdout
            for line in out.decode(errors="replace").splitlines():
                path, _, verdict = line.rpartition(": ")
                if verdict == "ok":
                    accepted.add(path)
            chosen = [p for p in paths.values() if p in accepted]
            if chosen:
                with open(self.password_file, "rb") as password:
                    subprocess.run([self.cli, "decrypt", "--keep", "--password-stdin"] + chosen, stdin=password,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            for key, path in paths.items():
                self.known[key] = None
                if path not in accepted:
                    continue
                folder = os.path.dirname(path)
                restored = [n for n in os.listdir(folder) if n != os.path.basename(path)]
                if len(restored) == 1:
                    with open(os.path.join(folder, restored[0]), "rb") as f:
                        self.known[key] = (os.fsencode(restored[0]), sha(f.read()))
        return {n: self.known[(n, sha(c))] for n, c in twins.items()}


def first_twin_name(name):
    """The name an enciphered file would have had had its own been free: "a~2.QLD" -> "a.QLD"."""
    stem, dot, extension = name.rpartition(b".")
    if dot and extension in (b"QLD", b"QLP"):
        base, tilde, number = stem.rpartition(b"~")
        if tilde and number.isdigit():
            return base + b"." + extension
    return name


def twin_name(name):
    stem, dot, extension = name.rpartition(b".")
    if not dot:
        stem, extension = name, b""
    picture = extension.upper() in (b"BMP", b"JPG", b"GIF", b"PNG", b"PCX", b"TIF", b"WMF")
    return stem + (b".QLP" if picture else b".QLD")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--history", required=True)
    parser.add_argument("--first", type=int, required=True, help="the run's first line in the history")
    parser.add_argument("--last", type=int, default=0, help="its last line (0: to the end)")
    parser.add_argument("--initial", required=True, help="a copy of the folder as the run found it")
    parser.add_argument("--folder", required=True, help="the folder's path on the mount (/batch)")
    parser.add_argument("--manifest", required=True, help="sha256sum lines of the plain files")
    parser.add_argument("--mode", choices=("encrypt", "decrypt", "wipe"), required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--cuts", type=int, default=200, help="sync points tried at most (sampled above)")
    parser.add_argument("--worlds", type=int, default=3, help="random worlds a cut point, beside the two fixed")
    parser.add_argument("--seed", type=int, default=20270103)
    parser.add_argument("--keep-failed", help="a folder where the first world that failed is written out")
    parser.add_argument("--cuts-from", help="cut only after the file of this name is made (a mark the run left)")
    options = parser.parse_args()
    rng = random.Random(options.seed)

    originals = {}
    with open(options.manifest) as f:
        for line in f:
            digest, name = line.rstrip("\n").split("  ", 1)
            originals[os.fsencode(name)] = digest
    twins = {twin_name(n): n for n in originals}
    plain = {d: n for n, d in originals.items()}
    events = read_history(options.history, options.first, options.last)
    with open(options.history + ".data", "rb") as f:
        payload = f.read()
    start = 0
    mark = None
    if options.cuts_from:
        mark = os.fsencode(options.cuts_from)
        start = next(k for k, e in enumerate(events)
                     if e[0] == "C" and unescape(e[1]) == options.folder.encode() + b"/" + mark)
    syncs = [k for k, e in enumerate(events) if e[0] in ("F", "D") and k > start]
    points = syncs if len(syncs) <= options.cuts else sorted(rng.sample(syncs, options.cuts))
    cuts = []
    for k in points:
        cuts.append(k)  # just before the sync
        before = max([s for s in syncs if s < k], default=start)
        if k - before > 1:
            cuts.append(rng.randrange(before + 1, k))  # between the sync before and this one
    cuts.append(len(events))  # after the run

    judge = TwinJudge(options.cli, options.password_file, options.scratch)
    folder = options.folder.encode()
    worlds = files = lost = 0
    problems = []
    for cut in sorted(set(cuts)):
        state = State(options.initial, folder)
        state.payload = payload
        for event in events[:cut]:
            state.apply(event)
        if cut == len(events):
            # The run has ended and told its counts: whatever it did must be durable by then.
            unsynced = sorted(n for n in set(state.names) | set(state.durable_names)
                              if state.names.get(n) != state.durable_names.get(n))
            unsynced += sorted(n for n, i in state.names.items() if bytes(state.data[i]) != state.durable[i])
            if unsynced:
                lost += 1
                problems.append("the run ended with changes not durable: %s" % b", ".join(unsynced[:8]).decode())
        if options.mode != "decrypt":
            # A file being wiped keeps its name until its overwrite is durable: once the name is changed or gone, the
            # disk must hold no block of its plain content (a lost overwrite would leave them in the free space).
            for i, name in state.first_names.items():
                if state.names.get(name) != i and state.durable[i] and sha(state.durable[i]) == originals.get(name):
                    lost += 1
                    problems.append("cut after %d of %d requests: %r lost its name with its plain content on the "
                                    "disk (its overwrite was not durable)" % (cut, len(events), name))
        for kind in ["oldest", "newest names"] + ["random"] * options.worlds:
            world = state.world(kind, rng)
            worlds += 1
            where = "cut after %d of %d requests (%s world)" % (cut, len(events), kind)
            problems_before = len(problems)
            for name, content in world.items():
                if name not in originals and first_twin_name(name) not in twins and not is_temporary(name) \
                        and name != mark:
                    problems.append("%s: unexpected name %r" % (where, name))
            # A wipe name never holds plain content; after a wipe, no name but the original's own.
            for name, content in world.items():
                owner = plain.get(sha(content)) if content else None
                if owner is not None and owner != name and (options.mode == "wipe" or name.endswith(b".~Z~")):
                    lost += 1
                    problems.append("%s: %r holds the plain content of %r" % (where, name, owner))
            if options.mode == "wipe":
                files += len(originals)
                if len(problems) > problems_before:
                    keep(options.keep_failed, where, world)
                continue
            judged = judge.judge({n: c for n, c in world.items() if first_twin_name(n) in twins})
            for name, digest in originals.items():
                files += 1
                if name in world and sha(world[name]) == digest:
                    continue
                if any(first_twin_name(t) == twin_name(name) and verdict == (name, digest)
                       for t, verdict in judged.items()):
                    continue
                lost += 1
                problems.append("%s: %r is lost (%s, its twin %s)" % (
                    where, name, "not under its name" if name not in world else "damaged under its name",
                    "missing" if twin_name(name) not in world else "not whole or not deciphering to it"))
            if len(problems) > problems_before:
                keep(options.keep_failed, where, world)
    print("%d cut points, %d worlds, %d files checked, %d lost" % (len(set(cuts)), worlds, files, lost))
    for problem in problems[:20]:
        print("  " + problem)
    if len(problems) > 20:
        print("  ... and %d more" % (len(problems) - 20))
    return 1 if problems else 0


def keep(folder, where, world):
    """The first world that failed, written out for a look: its files under their names, and where it was cut."""
    if not folder or os.path.exists(os.path.join(folder, "CUT")):
        return
    os.makedirs(folder, exist_ok=True)
    for name, content in world.items():
        with open(os.path.join(os.fsencode(folder), name), "wb") as f:
            f.write(content)
    with open(os.path.join(folder, "CUT"), "w") as f:
        f.write(where + "\n")


def is_temporary(name):
    # The program's own temporary names where a file system has no unnamed files, and a wipe's random names.
    return name.endswith(b".~TX") or b".~TX" in name or name.endswith(b".~Z~") or name.startswith(b".~TX")


if __name__ == "__main__":
    sys.exit(main())
