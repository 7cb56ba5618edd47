#!/usr/bin/env python3
"""Fails when an include of the plug-in's sources points up the layer table (scripts/layers.txt).

usage: check_layers.py [SOURCE_ROOT]

Includes are written from the source root ("core/foundation/KMesh.h"). Tests, benchmarks, fuzz
targets, examples and the host stand-in's own sources are not checked: the host is the floor and
tests may reach anything they test.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
rank, allowed = {}, []
with open(os.path.join(root, "scripts", "layers.txt")) as table:
    layer = 0
    for line in table:
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "allow":
            allowed.append((words[1], words[2]))
            continue
        for folder in words:
            rank[folder.rstrip("/")] = layer
        layer += 1


def layer_of(path):
    best = None
    for folder, r in rank.items():
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best[0])):
            best = (folder, r)
    return best


skip = {"tests", "testing", "bench", "fuzz", "examples", ".git"}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
upward = []
for folder, subfolders, files in os.walk(root):
    subfolders[:] = [d for d in subfolders if d not in skip and not d.startswith("build")]
    rel = os.path.relpath(folder, root)
    if rel.split(os.sep)[0] in ("host", "scripts", "mel", "resources", "cmake"):
        continue
    for name in files:
        if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
            continue
        source = os.path.normpath(os.path.join(rel, name))
        own = layer_of(source)
        if own is None:
            continue
        with open(os.path.join(folder, name), errors="ignore") as f:
            text = f.read()
        for m in include.finditer(text):
            target = m.group(1)
            if not os.path.exists(os.path.join(root, target)):
                continue
            theirs = layer_of(target)
            if theirs is None or theirs[1] <= own[1]:
                continue
            if any(source.startswith(prefix) and target == header for prefix, header in allowed):
                continue
            upward.append("%s -> %s (%s below %s)" % (source, target, own[0], theirs[0]))

for line in upward:
    print(line)
print("%d includes point up the layer table" % len(upward))
sys.exit(1 if upward else 0)
