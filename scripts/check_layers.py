#!/usr/bin/env python3
"""Fails when the files of the given static libraries use each other in a
cycle, or when a library uses one named after it.

    check_layers.py [+]LOWEST.a[=DIR,...] [[+]HIGHER.a[=DIR,...] ...]

Two kinds of use are checked. An object uses another when it leaves a
symbol undefined that the other defines (strongly: inline functions,
templates and vtables without a key function are emitted weakly into every
user and tie nobody). Across libraries a file also uses another when it, or the
header of the same name beside it, includes that other's header; this sees
what the objects hide, a header of a higher layer included only for its
inline members. The include check covers the libraries whose source folders
follow "=" (the folders of the objects' sources, relative to the
repository).

A cycle means two files cannot be understood, tested or moved apart, so each
layer must be a chain: a file uses only files below it. The cycles found are
printed with the symbols or headers that close them. Libraries are named
lowest first, so a use of a later library is a layer reached from below. A
library marked "+" is checked as one unit: its files may use each other,
though it still may not reach up.
"""

import os
import re
import subprocess
import sys
from collections import defaultdict

# nm's letters for symbols defined once, in one object.
STRONG = set("TDBRGSC")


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
            elif kind in STRONG:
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


def parse(arguments):
    """Returns [(library path, its folders, whether it is one unit)]."""
    libraries = []
    for argument in arguments:
        unit = argument.startswith("+")
        path, _, folders = argument.lstrip("+").partition("=")
        libraries.append((path, [f for f in folders.split(",") if f], unit))
    return libraries


def read_includes(libraries, layer):
    """The include uses between the objects' sources of different libraries:
    {object: {used object: [headers]}}. A source stands for itself and the
    header of the same name beside it."""
    owner = {}
    for position, (path, folders, _) in enumerate(libraries):
        if not folders:
            continue
        lib = os.path.basename(path)
        for member in [m for m, p in layer.items() if p == position]:
            # "lib.a[stem.cpp.o]"
            source = member[len(lib) + 1 : -1]
            if source.endswith(".o"):
                source = source[:-2]
            stem = os.path.splitext(source)[0]
            for folder in folders:
                if os.path.exists(os.path.join(ROOT, folder, source)):
                    owner[os.path.join(folder, stem)] = (position, member)
                    break
    edges = defaultdict(lambda: defaultdict(list))
    for name, (_, member) in owner.items():
        for extension in (".cpp", ".c", ".h"):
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


def merge(edges, more):
    for obj, others in more.items():
        for other, why in others.items():
            edges[obj][other].extend(why)


def main(arguments):
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    libraries = parse(arguments)
    objects, layer = read_objects([path for path, _, _ in libraries])
    edges = uses(objects)
    merge(edges, read_includes(libraries, layer))
    # The files of a library checked as one unit may use each other.
    for obj in list(edges):
        if libraries[layer[obj]][2]:
            for other in [o for o in edges[obj] if layer[o] == layer[obj]]:
                del edges[obj][other]
    found = cycles(objects.keys(), edges)
    upward = 0
    for obj in sorted(edges):
        for other, symbols in sorted(edges[obj].items()):
            if layer[other] > layer[obj]:
                upward += 1
                print(f"{obj} reaches up to {other}: " + "; ".join(describe(symbols)))
    for component in found:
        members = set(component)
        print("cycle between " + ", ".join(component))
        for obj in component:
            for other, symbols in sorted(edges[obj].items()):
                if other in members:
                    print(f"  {obj} uses {other}: " + "; ".join(describe(symbols)))
    print(f"layers: {len(objects)} objects, {len(found)} cycles, {upward} uses from below")
    return 1 if found or upward else 0


def describe(uses):
    """Up to three of the symbols (demangled) or headers that make a use."""
    headers = sorted({u for u in uses if u.endswith(".h")})
    symbols = sorted(u for u in uses if not u.endswith(".h"))
    return (["#include " + h for h in headers] + demangle(symbols[:3]))[:3]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
