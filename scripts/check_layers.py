#!/usr/bin/env python3
"""Fails when the files of the given static libraries use each other in a
cycle, or when a library uses one named after it.

    check_layers.py [--forbid FOLDER=DIR,...]... [[+]LOWEST.a[=DIR,...] ...]

Two kinds of use are checked. An object uses another when it leaves a
symbol undefined that the other defines (strongly: inline functions,
templates and vtables without a key function are emitted weakly into every
user and tie nobody; nor do tables of virtual functions and type
information, whose place depends on the compiler). Across libraries a file also uses another when it, or the
header of the same name beside it, includes that other's header; this sees
what the objects hide, a header of a higher layer included only for its
inline members. The include check covers the libraries whose source folders
follow "=" (the folders of the objects' sources, relative to the
repository).

A cycle means two files cannot be understood, tested or moved apart, so each
layer must be a chain: a file uses only files below it. The cycles found are
printed with the symbols or headers that close them. Libraries are named
lowest first, so a use of a later library is a layer reached from below.

A library is checked in one of three ways:
  LIB.a=DIR,...        file by file: no two of its files use each other in a
                       cycle.
  +LIB.a=DIR,...       as one unit: its files may use each other, though it
                       still may not reach up.
  LIB.a=DIR1|DIR2|...  folder by folder, its folders named lowest first: the
                       files of one folder may use each other, but no folder
                       uses one named after it, by symbol or by include
                       (every file of the folder is read, a header without a
                       source too), so the folders form no cycle. An object
                       belongs to the folder holding its source, a batch of
                       CMake's unity build to the one folder holding its
                       sources; a subfolder is a folder of its own.

A batch of the unity build (an object unity_NAME_cxx.cxx.o, made from the
file CMake writes under CMakeFiles/TARGET.dir/Unity beside the library) stands
for the sources that file includes: the uses between them are settled inside
the object, so file by file it is checked as one file.

--forbid FOLDER=DIR,... reads every source under FOLDER, its subfolders
included (tests/ folders aside: a test may try its code against a higher
layer), and fails on each include of a header from one of the DIRs: a lower
floor of the tree that names a higher one, whether or not a library above
is linked in to show it.
"""

import glob
import os
import re
import subprocess
import sys
from collections import defaultdict

# nm's letters for symbols defined once, in one object.
STRONG = set("TDBRGSC")
# Tables of virtual functions and type information (and their names): where
# they land depends on the compiler (g++ here emits them weakly, clang beside
# the class's first virtual function, and clang's dynamic type check names
# the type information of every class it checks), so they tie nobody; the
# class's functions that its users call do.
CLASS_DATA = ("_ZTV", "_ZTI", "_ZTS")


def same_names(libraries):
    """The members that share their name with another of the same library:
    nm names an object by its library and file name only, so the check
    would take the two for one."""
    found = []
    for lib in libraries:
        members = subprocess.run(["ar", "t", lib], check=True, capture_output=True, text=True).stdout.split()
        seen = set()
        for member in members:
            if member in seen:
                found.append(f"{os.path.basename(lib)}[{member}]")
            seen.add(member)
    return found


def read_objects(libraries):
    """Returns {object: (defined, undefined)} over every member of libraries,
    and {object: position of its library}."""
    objects = defaultdict(lambda: (set(), set()))
    layer = {}
    for position, lib in enumerate(libraries):
        out = subprocess.run(["nm", "-A", "-P", lib], check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            # "lib.a[member.o]: symbol TYPE value size"
            head, _, rest = line.partition(": ")
            head = os.path.basename(head)
            layer[head] = position
            fields = rest.split()
            if len(fields) < 2:
                continue
            name, kind = fields[0], fields[1]
            defined, undefined = objects[head]
            if kind == "U":
                undefined.add(name)
            elif kind in STRONG and not name.startswith(CLASS_DATA):
                defined.add(name)
    return objects, layer


def uses(objects):
    """Returns {object: {used object: [symbols]}}."""
    owner = {}
    for obj, (defined, _) in objects.items():
        for sym in defined:
            owner[sym] = obj
    edges = defaultdict(lambda: defaultdict(list))
    for obj, (_, undefined) in objects.items():
        for sym in undefined:
            other = owner.get(sym)
            if other and other != obj:
                edges[obj][other].append(sym)
    return edges


def cycles(nodes, edges):
    """Strongly connected components of more than one object (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(root):
        # Iterative, so a long chain cannot exhaust Python's recursion limit.
        work = [(root, iter(edges[root]))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(edges[child])))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    component.append(top)
                    if top == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return found


def demangle(symbols):
    out = subprocess.run(["c++filt"], input="\n".join(symbols), check=True, capture_output=True, text=True)
    return out.stdout.splitlines()


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".cpp", ".c", ".h")
# The object of a batch of CMake's unity build, named by its generated file.
UNITY = re.compile(r"unity_.+_(cxx\.cxx|c\.c)")


class Library:
    """One argument: the archive, its source folders and how it is checked
    ("files", "unit" or "folders")."""

    def __init__(self, argument):
        self.mode = "unit" if argument.startswith("+") else "files"
        self.path, _, spec = argument.lstrip("+").partition("=")
        if "|" in spec:
            if self.mode == "unit":
                raise ValueError(f"{argument}: '+' and folders as units exclude each other")
            self.mode = "folders"
            parts = spec.split("|")
            self.folders = [os.path.normpath(f) for f in parts]
            if not all(parts) or len(set(self.folders)) != len(self.folders):
                raise ValueError(f"{argument}: each folder is named once, none empty")
        else:
            self.folders = [os.path.normpath(f) for f in spec.split(",") if f]
        self.name = os.path.basename(self.path)

    def sources(self, member):
        """The folder and stem of each source in the library's folders that
        may have made an object ("lib.a[stem.cpp.o]"): one, or none, or (a
        file name that several folders hold) more. A batch of the unity build
        ("lib.a[unity_NAME_cxx.cxx.o]") is made of every source its generated
        file includes."""
        source = self.file(member)
        batch = self.batch(source)
        if batch:
            return batch
        stem = os.path.splitext(source)[0]
        return [(f, stem) for f in self.folders if os.path.exists(os.path.join(ROOT, f, source))]

    def file(self, member):
        """The file an object was compiled from, by its name: "stem.cpp"."""
        source = member[len(self.name) + 1 : -1]
        return source[:-2] if source.endswith(".o") else source

    def made_of(self, member):
        """The sources of an object when it is known which: those of a batch,
        or the one source of that name in the library's folders."""
        found = self.sources(member)
        return found if len(found) == 1 or self.batch(self.file(member)) is not None else []

    def batch(self, source):
        """The folder and stem of each source of a unity batch in the
        library's folders; None for an object of one source. CMake writes
        the batch's file beside the library, under CMakeFiles/TARGET.dir/Unity
        (the library's own target, or an object library of its files)."""
        if not UNITY.fullmatch(source):
            return None
        found = glob.glob(os.path.join(glob.escape(os.path.dirname(self.path)), "CMakeFiles", "*.dir", "Unity", source))
        if len(found) != 1:
            return []
        with open(found[0], encoding="utf-8", errors="replace") as f:
            included = INCLUDE.findall(f.read())
        paths = [os.path.relpath(path, ROOT) for path in included]
        return [(os.path.dirname(p), os.path.splitext(os.path.basename(p))[0]) for p in paths
                if os.path.dirname(p) in self.folders]


def parse(arguments):
    return [Library(argument) for argument in arguments]


def read_includes(libraries, layer):
    """The include uses between the objects' sources of different libraries:
    {object: {used object: [headers]}}. A source stands for itself and the
    header of the same name beside it."""
    owner = {}
    for position, library in enumerate(libraries):
        for member in [m for m, p in layer.items() if p == position]:
            for source in library.made_of(member):
                owner[os.path.join(*source)] = (position, member)
    edges = defaultdict(lambda: defaultdict(list))
    for name, (_, member) in owner.items():
        for extension in SOURCES:
            try:
                with open(os.path.join(ROOT, name + extension), encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                continue
            for header in INCLUDE.findall(text):
                other = owner.get(os.path.splitext(os.path.normpath(header))[0])
                # Inside a library a header often declares what several
                # files define: there the objects' symbols tell the uses.
                if other and other[0] != owner[name][0]:
                    edges[member][other[1]].append(header)
    return edges


def folder_includes(library):
    """The includes from each folder of a library checked folder by folder
    into another of its folders: {(folder, included folder): ["file:
    #include header"]}. Every file directly in the folder is read."""
    found = defaultdict(list)
    for folder in library.folders:
        try:
            names = sorted(os.listdir(os.path.join(ROOT, folder)))
        except OSError:
            continue
        for name in [n for n in names if n.endswith(SOURCES)]:
            with open(os.path.join(ROOT, folder, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                target = os.path.dirname(os.path.normpath(header))
                if target != folder and target in library.folders:
                    found[(folder, target)].append(f"{os.path.join(folder, name)}: #include {header}")
    return found


def forbidden_includes(folder, above):
    """The includes of headers from the folders `above` in the sources under
    folder (tests/ folders aside): ["file: #include header"]."""
    found = []
    for parent, dirs, names in os.walk(os.path.join(ROOT, folder)):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in sorted(n for n in names if n.endswith(SOURCES)):
            path = os.path.join(parent, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                top = os.path.normpath(header).split(os.sep)[0]
                if top in above:
                    found.append(f"{os.path.relpath(path, ROOT)}: #include {header}")
    return found


def take_forbids(arguments):
    """Splits the --forbid FOLDER=DIR,... pairs from the libraries."""
    forbids, rest = [], []
    words = iter(arguments)
    for word in words:
        if word == "--forbid" or word.startswith("--forbid="):
            spec = word.partition("=")[2] if word.startswith("--forbid=") else next(words, "")
            folder, _, above = spec.partition("=")
            tops = [os.path.normpath(d) for d in above.split(",") if d]
            if not folder or not tops:
                raise ValueError(f"--forbid {spec}: give FOLDER=DIR,...")
            forbids.append((os.path.normpath(folder), tops))
        else:
            rest.append(word)
    return forbids, rest


def check_forbids(forbids):
    """Prints each forbidden include; returns how many there are."""
    count = 0
    for folder, above in forbids:
        found = forbidden_includes(folder, above)
        for line in found:
            print(f"{folder} names {', '.join(above)}: {line}")
        if not os.path.isdir(os.path.join(ROOT, folder)):
            print(f"--forbid: no folder {folder}")
            count += 1
        count += len(found)
    return count


def merge(edges, more):
    for obj, others in more.items():
        for other, why in others.items():
            edges[obj][other].extend(why)


def main(arguments):
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        forbids, arguments = take_forbids(arguments)
        libraries = parse(arguments)
    except ValueError as error:
        print(f"check_layers.py: {error}", file=sys.stderr)
        return 2
    forbidden = check_forbids(forbids)
    if not libraries:
        print(f"layers: {forbidden} forbidden includes")
        return 1 if forbidden else 0
    paths = [library.path for library in libraries]
    twins = same_names(paths)
    for twin in twins:
        print(f"{twin}: two objects of that name; give one source another name")
    if twins:
        return 1
    objects, layer = read_objects(paths)
    # Where each object stands: its library, then (checked folder by folder)
    # its folder; the unit inside which its uses are free.
    rank, unit = {}, {}
    for obj, position in layer.items():
        library = libraries[position]
        if library.mode == "folders":
            folders = {folder for folder, _ in library.sources(obj)}
            if len(folders) != 1:
                where = "none" if not folders else "more than one"
                print(f"{obj}: its source lies in {where} of the folders " + "|".join(library.folders))
                return 1
            folder = folders.pop()
            rank[obj] = (position, library.folders.index(folder))
            unit[obj] = (position, folder)
        else:
            rank[obj] = (position, 0)
            unit[obj] = (position, None) if library.mode == "unit" else obj
    edges = uses(objects)
    merge(edges, read_includes(libraries, layer))
    for obj in list(edges):
        for other in [o for o in edges[obj] if unit[o] == unit[obj]]:
            del edges[obj][other]
    found = cycles(objects.keys(), edges)
    upward = 0
    # Folder by folder: the uses from one folder up to another, gathered.
    reaches = defaultdict(list)
    for position, library in enumerate(libraries):
        if library.mode == "folders":
            for (folder, target), why in folder_includes(library).items():
                reaches[(position, folder, target)].extend(why)
    for obj in sorted(edges):
        for other, symbols in sorted(edges[obj].items()):
            if layer[other] == layer[obj] and isinstance(unit[obj], tuple) and unit[obj][1]:
                reaches[(layer[obj], unit[obj][1], unit[other][1])].append(
                    f"{obj} uses {other}: " + "; ".join(describe(symbols)))
            elif rank[other] > rank[obj]:
                upward += 1
                print(f"{obj} reaches up to {other}: " + "; ".join(describe(symbols)))
    folder_edges = defaultdict(dict)
    for (position, folder, target), why in sorted(reaches.items()):
        library = libraries[position]
        folder_edges[(position, folder)][(position, target)] = why
        if library.folders.index(target) > library.folders.index(folder):
            upward += len(why)
            print(f"{library.name}: {folder} reaches up to {target}:")
            for line in why:
                print("  " + line)
    folder_cycles = cycles(folder_edges.keys(), defaultdict(dict, folder_edges))
    for component in folder_cycles:
        print("cycle between folders " + ", ".join(folder for _, folder in component))
    for component in found:
        members = set(component)
        print("cycle between " + ", ".join(component))
        for obj in component:
            for other, symbols in sorted(edges[obj].items()):
                if other in members:
                    print(f"  {obj} uses {other}: " + "; ".join(describe(symbols)))
    cycle_count = len(found) + len(folder_cycles)
    print(f"layers: {len(objects)} objects, {cycle_count} cycles, {upward} uses from below"
          + (f", {forbidden} forbidden includes" if forbids else ""))
    return 1 if cycle_count or upward or forbidden else 0


def describe(uses):
    """Up to three of the symbols (demangled) or headers that make a use."""
    headers = sorted({u for u in uses if u.endswith(".h")})
    symbols = sorted(u for u in uses if not u.endswith(".h"))
    return (["#include " + h for h in headers] + demangle(symbols[:3]))[:3]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
