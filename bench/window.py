#!/usr/bin/env python3
"""The work window itself: pointer events to the view at a fixed rate, timed to the painted picture.

Opens the real work window (rezebatch -interactive -loop with the plug-in) on the display, or on a
virtual one under xvfb-run when DISPLAY is not set, builds a scene in it, turns the sculpt tool on
through the window's command line, and sends the view pointer events through the X server's test
extension: for each row a hover to the start, a left press, MOVES moves at RATE a second across the
surface and a release (or, for the hover row, moves with no button held). The window writes a
trace (REZE_VIEW_TRACE: each pointer event as it reaches the view, each draw of the view with the
events it shows, each painting of the view on the screen); from it each event's time runs from its
sending to the first painting of a draw made after the event reached the view. Prints per row the
median, the 95th percentile and the worst of those times, the events never shown, the time from
the release to the painting of the last move, and the machine's load.

The typing rows type a 152-character MEL line (a comment) into the command line, one key every
TYPE_MS milliseconds, with the sculpt tool current ("typing") and, beside it in the same window,
with the select tool ("typing-select", the tool turned off for the row and on again after it); each
key's time runs from its press to the first painting of the command line holding its character.
Their "release" column is the time from the last key to the painting of the whole line; the
row ends with the number of view draws made while the line was typed (none is due).

    bench/window.py [--build build/release] [--scenes sphere200k,head4,sphere1m]
                    [--brushes default,broad,move,hover] [--loads idle,busy]
                    [--moves 20] [--rate 10] [--type-ms 20] [--keep DIR]

"busy" runs a processor-bound companion program (one spinning process per processor) beside the
window while the rows run.
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

SCENES = {
    # name: (mesh MEL, subdivision levels); as bench/workflow.py makes them
    "sphere200k": ("polySphere -n body -r 1 -sx 500 -sy 400", 0),
    "head4": ("polySphere -n body -r 1 -sx 32 -sy 24", 4),
    "sphere1m": ("polySphere -n body -r 1 -sx 1000 -sy 1000", 0),
}

# name: (brush mode, MEL setting the brush's size or nothing, a stroke or a hover)
BRUSHES = {
    "default": (8, 0.08, True),        # push at the size the issue measured the window with
    "broad": (8, 0.2, True),           # push, toolSize 0.2
    "move": (0, None, True),           # the move brush at the size the node starts with
    "hover": (8, 0.08, False),         # no button: the brush ring follows the pointer
}

# The typing rows: a line typed into the command line, with the sculpt tool current or the select
# tool in its place (the peer).
TYPING = {"typing": True, "typing-select": False}
TYPED_LINE = ('//setAttr ($node + ".toolSize[9]") 0.12; setAttr ($node + ".paintPressMult[9]") 0.3; '
              'MorvekToolContext -edit -brushMode 9 MorvekToolContext1; select -cl')
assert len(TYPED_LINE) == 152

RAMPS = "".join(
    'setAttr ($n + ".{r}[0].{r}_Position") 0; setAttr ($n + ".{r}[0].{r}_FloatValue") 1; '
    'setAttr ($n + ".{r}[1].{r}_Position") 1; setAttr ($n + ".{r}[1].{r}_FloatValue") 0; '.format(r=r)
    for r in ("falloff", "falloff2"))


class X:
    """The X server's test extension through the system's libraries (no Python X module needed)."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.dpy = self.x11.XOpenDisplay(None)
        if not self.dpy:
            raise SystemExit("bench/window.py: can not open the display " + os.environ.get("DISPLAY", ""))
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        t = time.monotonic_ns()
        self.x11.XFlush(self.dpy)
        return t

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        t = time.monotonic_ns()
        self.x11.XFlush(self.dpy)
        return t

    def key(self, name, shift=False):
        """Presses and lets go a key (with Shift held around it); returns when the press was sent."""
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        shift_code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(b"Shift_L"))
        if shift:
            self.xtst.XTestFakeKeyEvent(self.dpy, shift_code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        t = time.monotonic_ns()
        self.x11.XFlush(self.dpy)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        if shift:
            self.xtst.XTestFakeKeyEvent(self.dpy, shift_code, 0, 0)
        self.x11.XSync(self.dpy, 0)
        return t

    KEYS = {" ": "space", ";": "semicolon", ".": "period", "-": "minus", "[": "bracketleft", "]": "bracketright",
            "(": ("parenleft", True), ")": ("parenright", True), '"': ("quotedbl", True), "$": ("dollar", True),
            "+": ("plus", True), "_": ("underscore", True), "=": "equal", ",": "comma", "/": "slash"}

    def char(self, c):
        """Types one character as a hand would (Shift for capitals and shifted signs); returns when
        its key was pressed."""
        k = self.KEYS.get(c, c)
        if isinstance(k, tuple):
            return self.key(k[0], True)
        if c.isupper():
            return self.key(c, True)
        return self.key(k)

    def type(self, text):
        for c in text:
            self.char(c)
            time.sleep(0.002)


class Trace:
    """The window's trace file, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self.pos = 0

    def read(self):
        try:
            with open(self.path) as f:
                f.seek(self.pos)
                data = f.read()
        except FileNotFoundError:
            return
        cut = data.rfind("\n") + 1
        self.pos += cut
        for line in data[:cut].splitlines():
            self.lines.append(line.split())

    def of(self, kind):
        return [l for l in self.lines if l[0] == kind]

    def wait(self, test, seconds, what):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.read()
            found = test()
            if found:
                return found
            time.sleep(0.02)
        raise SystemExit("bench/window.py: timed out waiting for " + what)


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(q * (len(v) - 1))))]


def shown_at(trace, t_sent, x, y, kind):
    """When the first painting showed the event: (paint time, input number) or (None, None)."""
    number = None
    for l in trace.of("input"):
        if l[2] == kind and int(l[3]) == x and int(l[4]) == y and int(l[1]) >= t_sent:
            number = int(l[5])
            break
    if number is None:
        return None, None
    draw = None
    for l in trace.of("draw"):
        if l[2] == "0" and int(l[4]) >= number:
            draw = int(l[3])
            break
    if draw is None:
        return None, number
    for l in trace.of("paint"):
        if l[2] == "0" and int(l[3]) >= draw:
            return int(l[1]), number
    return None, number


def settle(trace, quiet=0.5, longest=60):
    """Waits until the window has drawn and painted nothing for `quiet` seconds (the work a typed
    command left behind, the keys' own redraws, is done). The command line's paintings (its cursor
    blinks) do not count."""
    end = time.monotonic() + longest
    seen, since = -1, time.monotonic()
    while time.monotonic() < end:
        trace.read()
        count = sum(1 for l in trace.lines if l[0] != "typed")
        if count != seen:
            seen, since = count, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
        time.sleep(0.05)


def run_row(x, trace, view, brush, moves, rate):
    gx, gy, w, h = view
    settle(trace)
    stroke = BRUSHES[brush][2]
    # Across the front of the surface, left to right a little above the centre; a new pixel each
    # move. The hover row runs back along a lower line.
    y = gy + int(h * (0.45 if stroke else 0.55))
    x0, x1 = gx + int(w * 0.38), gx + int(w * 0.62)
    points = [(x0 + (x1 - x0) * i // max(1, moves - 1), y) for i in range(moves)]
    if not stroke:
        points.reverse()
    # The pointer comes onto the surface first and the window settles.
    x.move(points[0][0] - 4, y)
    time.sleep(0.3)
    x.move(points[0][0], y)
    time.sleep(0.5)
    sent = []
    release = None
    if stroke:
        x.button(True)
        time.sleep(1.0 / rate)
    # The pointer is already on the first point.
    points = points[1:]
    period = 1.0 / rate
    start = time.monotonic()
    for i, (px, py) in enumerate(points):
        delay = start + i * period - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        sent.append((x.move(px, py), px, py))
    if stroke:
        delay = start + len(points) * period - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        release = x.button(False)
    # Everything sent is shown, or given up on.
    end = time.monotonic() + 30
    while time.monotonic() < end:
        trace.read()
        if shown_at(trace, *sent[-1], "m")[0] is not None:
            break
        time.sleep(0.05)
    time.sleep(0.3)
    trace.read()
    times, never = [], 0
    last_paint = None
    for t, px, py in sent:
        painted, _ = shown_at(trace, t, px, py, "m")
        if painted is None:
            never += 1
        else:
            times.append((painted - t) / 1e6)
            last_paint = painted
    after_release = None
    if release is not None and last_paint is not None and never == 0:
        after_release = max(0.0, (last_paint - release) / 1e6)
    return times, never, after_release


def click_command_line(x, view):
    gx, gy, w, h = view
    # The command line lies under the view, a little to the right of its "MEL" label.
    x.move(gx + 120, gy + h + 12)
    x.button(True)
    x.button(False)
    time.sleep(0.2)


def run_typing(x, trace, view, period):
    """Types the line into the command line, a key every `period` seconds; returns each key's time
    to the painting that shows it, the keys never shown and the time from the last key to the
    painting of the whole line."""
    settle(trace)
    click_command_line(x, view)
    settle(trace)
    # The work a tool leaves behind when it comes on or goes off (for seconds on the large scenes)
    # draws nothing: the row starts once the command line's cursor blinks on time, a sign that
    # the window's loop waits for input.
    def blinking():
        blinks = [int(l[1]) for l in trace.of("typed") if int(l[1]) >= waiting_since]
        return len(blinks) >= 3 and blinks[-1] - blinks[-3] < 1.2e9
    waiting_since = time.monotonic_ns()
    trace.wait(blinking, 120, "the command line's cursor to blink")
    sent = []
    start = time.monotonic()
    for i, c in enumerate(TYPED_LINE):
        delay = start + i * period - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        sent.append(x.char(c))
    trace.wait(lambda: [l for l in trace.of("typed") if int(l[1]) >= sent[-1] and int(l[2]) >= len(TYPED_LINE)], 60,
               "the typed line")
    typed = [(int(l[1]), int(l[2])) for l in trace.of("typed")]
    times, never = [], 0
    for i, t in enumerate(sent):
        shown = next((p for p, n in typed if p >= t and n >= i + 1), None)
        if shown is None:
            never += 1
        else:
            times.append((shown - t) / 1e6)
    whole = next(p for p, n in typed if p >= sent[-1] and n >= len(TYPED_LINE))
    draws = sum(1 for l in trace.of("draw") if sent[0] <= int(l[1]) <= whole)
    # The line (a comment) runs and leaves the command line empty for the next row.
    before = len(trace.of("command"))
    x.key("Return")
    trace.wait(lambda: len(trace.of("command")) > before, 60, "the typed line's run")
    return times, never, (whole - sent[-1]) / 1e6, draws


def command(x, trace, view, text, seconds=600):
    """Types a line into the window's command line; returns the run's (start, end) and the time
    from the Return key to the first painting after the run."""
    click_command_line(x, view)
    x.type(text)
    before = len(trace.of("command"))
    sent = time.monotonic_ns()
    x.key("Return")
    done = trace.wait(lambda: len(trace.of("command")) > before and trace.of("command")[before], seconds, text)
    end = int(done[2])
    painted = trace.wait(lambda: [l for l in trace.of("paint") if int(l[1]) >= end], 60, "a painting after " + text)
    return (int(done[1]), end), (int(painted[0][1]) - sent) / 1e6


def companion():
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 1)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--scenes", default="sphere200k,head4,sphere1m")
    ap.add_argument("--brushes", default="default,broad,move,hover,typing,typing-select",
                    help="brushes and typing rows (" + ",".join(list(BRUSHES) + list(TYPING)) + ")")
    ap.add_argument("--loads", default="idle,busy")
    ap.add_argument("--moves", type=int, default=20)
    ap.add_argument("--rate", type=float, default=10.0)
    ap.add_argument("--type-ms", type=float, default=20.0, help="milliseconds between typed keys")
    ap.add_argument("--keep", help="keep the traces in this folder")
    a = ap.parse_args()

    if not os.environ.get("DISPLAY"):
        # No display: the same command again under a virtual one.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable] + sys.argv)

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(a.build)
    rezebatch = os.path.join(build, "host", "rezebatch")
    plugin = os.path.join(build, "plugin", "Morvek.so")
    if not os.path.exists(rezebatch) or not os.path.exists(plugin):
        raise SystemExit("bench/window.py: no rezebatch or Morvek.so in " + build)
    module = os.path.dirname(plugin)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", XBMLANGPATH=module + "/icons/%B:" + module + "/patterns",
               REZE_SCRIPT_PATH=os.path.join(root, "mel"))
    folder = a.keep or tempfile.mkdtemp(prefix="window-bench-")
    os.makedirs(folder, exist_ok=True)
    x = X()

    print("%-10s %-13s %-5s %8s %8s %8s %6s %9s %s" % ("scene", "brush", "load", "median", "p95", "worst", "never",
                                                      "release", "load avg before/after"))
    for scene in a.scenes.split(","):
        mesh, levels = SCENES[scene]
        for load in a.loads.split(","):
            trace_path = os.path.join(folder, "%s-%s.trace" % (scene, load))
            setup = os.path.join(folder, "%s.mel" % scene)
            with open(setup, "w") as f:
                f.write(mesh + ";\nstring $m = `Morvek -create -node body`;\nstring $n = $m;\n" + RAMPS + "\n")
                f.write("setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0;\n")
                f.write("getAttr ($n + \".outputGeom\");\n")
                if levels:
                    f.write("select -r $n;\n" + "MorvekSubdivs -newsubdiv;\n" * levels)
                f.write("select -r body;\n")
                # The rows choose their brush with one short line typed into the command line.
                f.write("global proc benchBrush(int $mode, float $size) {\n"
                        "    string $n[] = `ls -type MorvekND`;\n"
                        "    MorvekToolContext -e -brushMode $mode MorvekToolContext1;\n"
                        "    if ($size > 0) setAttr ($n[0] + \".toolSize[\" + $mode + \"]\") $size;\n"
                        "}\n")
            p = subprocess.Popen([rezebatch, "-interactive", "-loop", "-plugin", plugin, "-script", setup],
                                 env=dict(env, REZE_VIEW_TRACE=trace_path), stdout=subprocess.DEVNULL,
                                 stderr=open(os.path.join(folder, "%s-%s.log" % (scene, load)), "w"))
            spinners = []
            try:
                trace = Trace(trace_path)
                first = trace.wait(lambda: trace.of("paint"), 900, "the window of " + scene)
                # The window lays itself out and takes the keys once it has settled.
                settle(trace, quiet=2.0)
                time.sleep(1.0)
                trace.read()
                view = tuple(int(v) for v in trace.of("paint")[-1][4:8])
                run, shown = command(x, trace, view, "select -r body; MorvekSculpt -mode 1")
                print("%-10s %-13s %-5s tool on %.2f s (run), %.2f s to the painting" %
                      (scene, "", load, (run[1] - run[0]) / 1e9, shown / 1e3), flush=True)
                if load == "busy":
                    spinners = companion()
                    time.sleep(2.0)
                for brush in a.brushes.split(","):
                    before = os.getloadavg()[0]
                    draws = None
                    if brush in TYPING:
                        if not TYPING[brush]:
                            command(x, trace, view, "setToolTo selectSuperContext")
                        times, never, after_release, draws = run_typing(x, trace, view, a.type_ms / 1e3)
                        if not TYPING[brush]:
                            command(x, trace, view, "select -r body; MorvekSculpt -mode 1")
                    else:
                        mode, size, _ = BRUSHES[brush]
                        command(x, trace, view, "benchBrush %d %g" % (mode, size or 0))
                        before = os.getloadavg()[0]
                        times, never, after_release = run_row(x, trace, view, brush, a.moves, a.rate)
                    after = os.getloadavg()[0]
                    if times:
                        print("%-10s %-13s %-5s %8.1f %8.1f %8.1f %6d %9s %.1f / %.1f%s" % (
                            scene, brush, load, statistics.median(times), percentile(times, 0.95), max(times),
                            never, "-" if after_release is None else "%.1f" % after_release, before, after,
                            "" if draws is None else ", %d view draws while typing" % draws), flush=True)
                    else:
                        print("%-10s %-13s %-5s nothing shown (%d events)" % (scene, brush, load, never), flush=True)
            finally:
                for s in spinners:
                    s.kill()
                    s.wait()
                p.kill()
                p.wait()
    print("milliseconds; traces in " + folder)


if __name__ == "__main__":
    main()
