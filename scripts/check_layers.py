#!/usr/bin/env python3
"""Fails when the object files of the given static libraries call each other
in a cycle, or when a library uses one named after it.

    check_layers.py LOWEST.a [HIGHER.a ...]

An object uses another when it leaves a symbol undefined that the other
defines (strongly: inline functions, templates and vtables without a key
function are emitted weakly into every user and tie nobody). A cycle means
two files cannot be understood, tested or moved apart, so each layer of the
platform must be a chain: a file uses only files below it. The cycles found
are printed with the symbols that close them. Libraries are named lowest
first, so a use of a later library is a layer reached from below.
"""

import os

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


def main(libraries):
    if not libraries:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    objects, layer = read_objects(libraries)
    edges = uses(objects)
    found = cycles(objects.keys(), edges)
    upward = 0
    for obj in sorted(edges):
        for other, symbols in sorted(edges[obj].items()):
            if layer[other] > layer[obj]:
                upward += 1
                print(f"{obj} reaches up to {other}: " + "; ".join(demangle(sorted(symbols)[:3])))
    for component in found:
        members = set(component)
        print("cycle between " + ", ".join(component))
        for obj in component:
            for other, symbols in sorted(edges[obj].items()):
                if other in members:
                    example = demangle(sorted(symbols)[:3])
                    print(f"  {obj} uses {other}: " + "; ".join(example))
    print(f"layers: {len(objects)} objects, {len(found)} cycles, {upward} uses from below")
    return 1 if found or upward else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
