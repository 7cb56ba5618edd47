#!/usr/bin/env python3
"""The whole workflow at production size, step by step, through rezebatch.

Runs rezebatch -interactive -timings with the plug-in loaded through the steps an artist takes:
the mesh and a sculpt node with its falloff ramps set, the node's first evaluation, subdivision
levels (the head), the sculpt tool, a mouse stroke and a pen stroke of 16 samples each with the
default brush, a broad-brush stroke of 16 samples (push, toolSize 0.2), storing a target, a binary
save, and the saved file opened again in a new rezebatch. Prints one row per step with its
seconds, the peak memory of the process while the step ran and the peak so far, and for the
strokes the median and longest sample (event to the end of the view's redraw).

    bench/workflow.py [--build build/release] [--scene sphere200k|head4|head5|sphere1m] [--keep DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SCENES = {
    # name: (mesh MEL, subdivision levels)
    "sphere200k": ("polySphere -n body -r 1 -sx 500 -sy 400", 0),
    "sphere1m": ("polySphere -n body -r 1 -sx 1000 -sy 1000", 0),
    "head4": ("polySphere -n body -r 1 -sx 32 -sy 24", 4),
    "head5": ("polySphere -n body -r 1 -sx 32 -sy 24", 5),
}

RAMPS = "".join(
    'setAttr ($n + ".{r}[0].{r}_Position") 0; setAttr ($n + ".{r}[0].{r}_FloatValue") 1; '
    'setAttr ($n + ".{r}[1].{r}_Position") 1; setAttr ($n + ".{r}[1].{r}_FloatValue") 0; '.format(r=r)
    for r in ("falloff", "falloff2"))


def steps(scene, saved):
    mesh, levels = SCENES[scene]
    # The node is found by type in every step: each -command runs in the same session.
    node = 'string $n[] = `ls -type MorvekND`; '
    rows = [
        ("mesh and sculpt node", mesh + '; string $m = `Morvek -create -node body`; '
         + 'string $n = $m; ' + RAMPS
         + 'setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0'),
        # Reading the sculpted shape's points pulls the node's first compute.
        ("first evaluation of the node", node + 'getAttr ($n[0] + ".outputGeom") ; polyEvaluate -v body'),
    ]
    if levels:
        rows.append(("%d MorvekSubdivs -newsubdiv" % levels,
                     node + 'select -r $n[0]; ' + "MorvekSubdivs -newsubdiv; " * levels))
    rows += [
        ("tool on (MorvekSculpt -mode 1)", "select -r body; MorvekSculpt -mode 1"),
        ("16-sample mouse stroke", "viewStroke -steps 16 -0.35 0.2 0.92 0.35 0.2 0.92"),
        ("16-sample pen stroke", "viewStroke -tablet 0.8 -steps 16 -0.35 -0.1 0.93 0.35 -0.1 0.93"),
        # A broad brush, as artists shape with: the push brush at a fifth of the view's width.
        ("16-sample broad-brush stroke (push, toolSize 0.2)",
         node + 'setAttr persp.translate 0 0.05 3.6; setAttr ($n[0] + ".sculptMode") 8; '
         + 'setAttr ($n[0] + ".toolSize[8]") 0.2; '
         + "viewStroke -steps 16 0.45 0.3 0.84 0.25 0.3 0.93"),
        ("store a target (MorvekTarget -load 0)", "MorvekTarget -load 0"),
        ('binary save', 'file -rename "%s"; file -save -type "rezeBinary"' % saved),
    ]
    return rows


def run(rezebatch, plugin, commands, env):
    args = [rezebatch, "-interactive", "-timings", "-plugin", plugin]
    for c in commands:
        args += ["-command", c]
    p = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    timings = [l for l in p.stderr.splitlines() if l.startswith("rezebatch: ")]
    if p.returncode != 0:
        sys.stderr.write(p.stderr[-4000:])
        raise SystemExit("rezebatch failed (%d)" % p.returncode)
    return timings


def page_cache_mb():
    # The machine's page cache counts against the same memory the run uses; see bench/README.md.
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("Cached:"):
                return int(line.split()[1]) // 1024
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--scene", default="sphere200k", choices=sorted(SCENES))
    ap.add_argument("--keep", help="folder for the saved scene (a temporary one by default)")
    o = ap.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rezebatch = os.path.join(o.build, "host", "rezebatch")
    plugin = os.path.join(o.build, "plugin", "Morvek.so")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    module = os.path.abspath(os.path.join(o.build, "plugin"))
    env["XBMLANGPATH"] = "%s/icons/%%B:%s/patterns" % (module, module)
    env["REZE_SCRIPT_PATH"] = os.path.join(root, "mel")

    folder = o.keep or tempfile.mkdtemp(prefix="dorvanta_workflow_")
    saved = os.path.join(folder, "workflow.rzb")
    rows = steps(o.scene, saved)
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    cached = page_cache_mb()
    try:
        first = run(rezebatch, plugin, [c for _, c in rows], env)
        second = run(rezebatch, plugin, ['file -f -open "%s"' % saved], env)
        size = os.path.getsize(saved)
    finally:
        if not o.keep:
            shutil.rmtree(folder, ignore_errors=True)   # up to 600 MB a run at the larger scenes

    step = re.compile(r"rezebatch: step (\d+) ([\d.]+) s, peak (\d+) MB, process peak (\d+) MB")
    stroke = re.compile(r"rezebatch: viewStroke (\d+) moves, median ([\d.]+) ms, longest ([\d.]+) ms")
    print("scene %s, load average %s, page cache %d MB" % (o.scene, load, cached))
    print("| step | seconds | step peak MB | process peak MB | sample median / longest ms |")
    print("|---|---:|---:|---:|---:|")
    samples = None
    names = [n for n, _ in rows] + ["open in a new session (file -f -open)"]
    k = 0
    for line in first + second:
        m = stroke.match(line)
        if m:
            samples = "%s / %s" % (m.group(2), m.group(3))
            continue
        m = step.match(line)
        if m:
            print("| %s | %s | %s | %s | %s |" % (names[k], m.group(2), m.group(3), m.group(4), samples or ""))
            samples = None
            k += 1
    print("saved file: %.1f MB" % (size / 1e6))
    with open("/proc/loadavg") as f:
        print("load average after: " + " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
