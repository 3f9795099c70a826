#!/usr/bin/env python3
"""Reads the tree by its includes and fails when one points to a layer that is not below.

The libraries already link only downward, but every layer sees every header, so a header-only
use of an upper layer (an inline function, a constant) would pass the build. This reads each
#include "<layer>/<module>.h" (and "support/...", the test support by layer) of src/, apps/ and
tests/ and checks it against the layer order:

    platform; engine and wincon on it; door on wincon; league on the engine; play; menus; the
    program.

Two more rules hold inside the program's own folders (src/):
- a header named *_internal.h is shared by the sources of its own folder alone: an include of it
  from any other folder is refused;
- the modules of one layer (a module is a header and its source, foo.h and foo.cpp) do not
  include each other round in a loop: one of them has to stand below the other. A module's
  *_internal.h counts as part of every source that includes it.

Usage: check_layers.py [SOURCE_DIR]     exit code 0 when every include is right, 1 with one line
per include (or loop of modules) that is not.
"""
import os
import re
import sys

BELOW = {
    "platform": set(),
    "engine": {"platform"},
    "wincon": {"platform"},
    "door": {"platform", "wincon"},
    "league": {"platform", "engine"},
    "play": {"platform", "wincon", "engine", "door", "league"},
    "menus": {"platform", "wincon", "engine", "door", "play", "league"},
}
BELOW["app"] = set(BELOW) - {"app"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(?:\.\./)*(?:src/|tests/)?([a-z]+/[^"]+)"', re.M)

# Loops of modules known and left standing, each with the reason. The configuration takes the
# data lock for its own file, and the lock lies in the data directory that the configuration
# holds (HomeDir).
KNOWN_LOOPS = [{"engine/config", "engine/scores_lock"}]


def layer_of(rel):
    """The layer a file stands on: its source folder, or the subsystem its test is of."""
    parts = rel.split("/")
    if parts[0] == "src" and parts[1] in BELOW:
        return parts[1]
    if parts[0] == "apps":
        return "app"
    if parts[0] == "tests" and len(parts) > 2 and parts[1] in BELOW:
        return parts[1]
    if parts[0] == "tests" and parts[1] == "support":
        return parts[2] if len(parts) > 3 and parts[2] in BELOW else "platform"
    return None


def is_internal(path):
    return os.path.basename(path).endswith("_internal.h")


def module_of(path):
    """The module a file of src/ belongs to: its path below src/ without the ending."""
    return os.path.splitext(path)[0]


def loops(includes):
    """The loops of modules within a layer, each a sorted list of modules.

    includes maps a file below src/ ("engine/scores.cpp") to the files below src/ it includes."""
    edges = {}

    def reached(path, seen):
        """The modules a file includes, an internal header's own includes counted as its
        includer's."""
        out = set()
        for target in includes.get(path, ()):
            if target.split("/")[0] != path.split("/")[0]:
                continue
            if is_internal(target):
                if target not in seen:
                    seen.add(target)
                    out |= reached(target, seen)
            else:
                out.add(module_of(target))
        return out

    for path in includes:
        if is_internal(path):
            continue
        module = module_of(path)
        edges.setdefault(module, set()).update(reached(path, set()) - {module})

    # Strongly connected components (Tarjan), without recursion.
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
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
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return [c for c in found if set(c) not in KNOWN_LOOPS]


def main():
    here = os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else here)
    bad = []
    program_includes = {}  # below src/: file -> included files
    for top in ("src", "apps", "tests"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                layer = layer_of(rel)
                if layer is None:
                    continue
                with open(path, encoding="latin-1") as f:
                    text = f.read()
                for included in INCLUDE.findall(text):
                    parts = included.split("/")
                    target = parts[0]
                    if target == "support":
                        target = parts[1] if len(parts) > 2 and parts[1] in BELOW else "platform"
                    if target in BELOW and target != layer and target not in BELOW[layer]:
                        bad.append("%s includes %s, which is not below %s" % (rel, target, layer))
                    if (target in BELOW and is_internal(included)
                            and os.path.dirname("src/" + included) != os.path.dirname(rel)):
                        bad.append("%s includes %s, which is its own folder's alone"
                                   % (rel, included))
                    if rel.startswith("src/") and target in BELOW:
                        program_includes.setdefault(rel[4:], set()).add(included)
                if rel.startswith("src/"):
                    program_includes.setdefault(rel[4:], set())
    for loop in loops(program_includes):
        bad.append("these modules include each other round in a loop: %s" % ", ".join(loop))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
