#!/usr/bin/env python3
"""Reads the tree by its includes and fails when one points to a layer that is not below.

The libraries already link only downward, but every layer sees every header, so a header-only
use of an upper layer (an inline function, a constant) would pass the build. This reads each
#include "<layer>/<module>.h" (and "support/...", the test support by layer) of src/, apps/ and
tests/ and checks it against the layer order:

    platform; engine and wincon on it; door on wincon; league on the engine; play; menus; the
    program.

Usage: check_layers.py [SOURCE_DIR]     exit code 0 when every include points down or sideways
within its own layer, 1 with one line per include that does not.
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


def main():
    here = os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else here)
    bad = []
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
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
