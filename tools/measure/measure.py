#!/usr/bin/env python3
"""Whole-process figures of the game, each beside its reference measured in the same run.

Every figure is a ratio against a reference taken in the same session, the two
interleaved round by round, because absolute figures swing by half between machines
and with whatever else the machine is doing. Medians of the rounds are printed, with
the machine's load average when the measure began and ended.

  measure.py frames   [--rounds N] [--game BIN]...   frame rate of a run (effects off
                      and on) and of the menu against the empty window; the launch to
                      the first frame and the peak memory of the same processes
  measure.py launch   [--rounds N] [--game BIN]...   a start to the menu's first frame and
                      exit, against the empty window's one frame, whole processes
  measure.py headless [--rounds N] [--game BIN]...   the headless hard run on one core:
                      speed against real time and peak memory, for every shipped song
  measure.py import   [--rounds N] [--game BIN]...   `velmora import` of a score against
                      `fluidsynth -F` rendering the same file once

Several --game binaries (a build from before a change and one from after) are measured
in the same rounds, each under its own label, so a change is seen against its own past.
Frames run on cores 12 and 13 (llvmpipe with LP_NUM_THREADS=2), Xvfb on core 14 on its
own display; single-core figures on core 13. Nothing here asserts anything: it reports.
"""

import argparse
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_GAME = os.path.join(ROOT, "build/release/app/velmora")
EMPTY_WINDOW = os.path.join(ROOT, "build/release/tools/measure/velmora-empty-window")
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"

# ---- running a program and what it used -------------------------------------------


class Result:
    def __init__(self, out, wall, peak_kib, started):
        self.out = out
        self.wall = wall  # seconds, start to exit
        self.peak_mib = peak_kib / 1024.0
        self.started = started  # wall clock when it was started

    def fps(self):
        m = re.search(r"([0-9.]+) fps", self.out)
        return float(m.group(1)) if m else float("nan")

    def launch_ms(self):
        m = re.search(r"first swap at ([0-9.]+) s", self.out)
        return (float(m.group(1)) - self.started) * 1000.0 if m else float("nan")


def run(cmd, env=None, cores=None):
    """Runs `cmd` to its end; its output, wall time and peak resident memory."""
    if cores:
        cmd = ["taskset", "-c", cores] + cmd
    started = time.time()
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    out = p.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("measure: %s failed (status %d):\n%s" % (" ".join(cmd), p.returncode, out[-2000:]))
    return Result(out, wall, usage.ru_maxrss, started)


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def median(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")


def spread(values):
    values = [v for v in values if v == v]
    return "%.1f-%.1f" % (min(values), max(values)) if values else "-"


class Xvfb:
    """An X server of our own, on its own core and display number."""

    def __init__(self, display, core):
        self.display = display
        self.proc = subprocess.Popen(
            ["taskset", "-c", core, "Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lock = "/tmp/.X%s-lock" % display.lstrip(":")
        for _ in range(100):
            if os.path.exists(lock):
                break
            time.sleep(0.05)
        time.sleep(0.2)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def data_dir(game, root, effects):
    """A data folder of its own whose stored settings switch the screen effects."""
    d = os.path.join(root, "effects-on" if effects else "effects-off")
    os.makedirs(d, exist_ok=True)
    subprocess.run([game, "--headless", "--data-dir", d, "--frames", "1"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    db = sqlite3.connect(os.path.join(d, "prefs.sqlite"))
    db.execute("insert or replace into prefs (key, kind, value) values ('postProcessing', 1, ?)", (1 if effects else 0,))
    db.commit()
    db.close()
    return d


def label_of(game, games):
    if len(games) == 1:
        return "game"
    # The checkout it was built in: .../<checkout>/build/release/app/velmora.
    return os.path.basename(game.split("/build/")[0]) or game


# ---- frames, launch and memory of the window --------------------------------------


def measure_frames(args):
    if not os.path.exists(EMPTY_WINDOW):
        sys.exit("measure: %s is missing (cmake --build --preset release)" % EMPTY_WINDOW)
    tmp = tempfile.mkdtemp(prefix="velmora-measure-")
    xvfb = Xvfb(args.display, args.xvfb_core)
    env = dict(os.environ, DISPLAY=args.display, LP_NUM_THREADS=str(args.threads),
               XDG_CACHE_HOME=os.environ.get("XDG_CACHE_HOME", os.path.join(tmp, "cache")))
    frames = ["--frames", str(args.frames), "--stats", "--uncapped", "--audio", "null", "--window", "1280x720"]
    cases = [("empty window", [EMPTY_WINDOW, "--frames", str(args.frames), "--window", "1280x720"])]
    for game in args.game:
        label = label_of(game, args.game)
        off, on = data_dir(game, os.path.join(tmp, label), False), data_dir(game, os.path.join(tmp, label), True)
        run_args = ["--song", "mountainking", "--difficulty", "hard", "--autoplay"]
        cases += [
            ("%s: run, effects off" % label, [game, "--data-dir", off] + run_args + frames),
            ("%s: run, effects on" % label, [game, "--data-dir", on] + run_args + frames),
            ("%s: menu" % label, [game, "--data-dir", off] + frames),
        ]
    if args.only:
        wanted = args.only.split(",")
        cases = [c for c in cases if c[0] == "empty window" or any(c[0].endswith(w) for w in wanted)]
    results = {name: [] for name, _ in cases}
    print("frames: %d rounds of %d frames, cores %s, LP_NUM_THREADS=%d, Xvfb %s on core %s; %s" %
          (args.rounds, args.frames, args.cores, args.threads, args.display, args.xvfb_core, load()), flush=True)
    try:
        for r in range(args.rounds):
            for name, cmd in cases:
                results[name].append(run(cmd, env=env, cores=args.cores))
            print("  round %d done; %s" % (r + 1, load()), flush=True)
    finally:
        xvfb.close()
        shutil.rmtree(tmp, ignore_errors=True)
    ref = results["empty window"]
    ref_fps = median([x.fps() for x in ref])
    ref_launch = median([x.launch_ms() for x in ref])
    ref_peak = median([x.peak_mib for x in ref])
    print("%-34s %9s %13s %7s %10s %7s %9s %7s" %
          ("", "fps", "(range)", "ratio", "launch ms", "ratio", "peak MiB", "ratio"))
    for name, _ in cases:
        xs = results[name]
        fps, launch, peak = median([x.fps() for x in xs]), median([x.launch_ms() for x in xs]), median(
            [x.peak_mib for x in xs])
        print("%-34s %9.1f %13s %7.2f %10.1f %6.2fx %9.1f %6.2fx" %
              (name, fps, spread([x.fps() for x in xs]), fps / ref_fps, launch, launch / ref_launch, peak,
               peak / ref_peak))
    print("ended; %s" % load())


# ---- launch, whole process -------------------------------------------------------------


def measure_launch(args):
    """A process that opens its first screen, draws one frame and quits, start to exit:
    the same for a build that cannot tell when its first frame was swapped."""
    tmp = tempfile.mkdtemp(prefix="velmora-measure-")
    xvfb = Xvfb(args.display, args.xvfb_core)
    env = dict(os.environ, DISPLAY=args.display, LP_NUM_THREADS=str(args.threads),
               XDG_CACHE_HOME=os.environ.get("XDG_CACHE_HOME", os.path.join(tmp, "cache")))
    cases = [("empty window", [EMPTY_WINDOW, "--frames", "1", "--window", "1280x720"])]
    for game in args.game:
        label = label_of(game, args.game)
        off = data_dir(game, os.path.join(tmp, label), False)
        cases.append(("%s: menu" % label, [game, "--data-dir", off, "--frames", "1", "--audio", "null", "--window",
                                           "1280x720"]))
    walls = {name: [] for name, _ in cases}
    print("launch: %d rounds, one frame and exit, cores %s; %s" % (args.rounds, args.cores, load()), flush=True)
    try:
        for _ in range(args.rounds):
            for name, cmd in cases:
                walls[name].append(run(cmd, env=env, cores=args.cores).wall * 1000)
    finally:
        xvfb.close()
        shutil.rmtree(tmp, ignore_errors=True)
    ref = median(walls["empty window"])
    print("%-28s %10s %14s %7s" % ("", "wall ms", "(range)", "ratio"))
    for name, _ in cases:
        print("%-28s %10.1f %14s %6.2fx" % (name, median(walls[name]), spread(walls[name]), median(walls[name]) / ref))
    print("ended; %s" % load())


# ---- the headless run ---------------------------------------------------------------


def measure_headless(args):
    tmp = tempfile.mkdtemp(prefix="velmora-measure-")
    songs = args.songs.split(",")
    print("headless: %d rounds, hard, autoplay, core %s; %s" % (args.rounds, args.core, load()), flush=True)
    results = {}
    try:
        for r in range(args.rounds):
            for game in args.game:
                for song in songs:
                    res = run([game, "--headless", "--data-dir", os.path.join(tmp, "data"), "--song", song,
                               "--difficulty", "hard", "--autoplay"], cores=args.core)
                    m = re.search(r'"sim_seconds":([0-9.]+)', res.out)
                    sim = float(m.group(1)) if m else float("nan")
                    results.setdefault((label_of(game, args.game), song), []).append((sim, res))
            print("  round %d done; %s" % (r + 1, load()), flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%-28s %8s %10s %16s %9s" % ("", "song s", "wall ms", "x real time", "peak MiB"))
    for (label, song), xs in results.items():
        speed = [sim / res.wall for sim, res in xs]
        print("%-28s %8.1f %10.1f %9.0f (%s) %9.1f" %
              ("%s: %s" % (label, song), xs[0][0], median([res.wall * 1000 for _, res in xs]), median(speed),
               "%.0f-%.0f" % (min(speed), max(speed)), median([res.peak_mib for _, res in xs])))
    print("ended; %s" % load())


# ---- the import ---------------------------------------------------------------------


def measure_import(args):
    if not shutil.which("fluidsynth"):
        sys.exit("measure: fluidsynth is missing (tools/setup/setup.sh installs it)")
    tmp = tempfile.mkdtemp(prefix="velmora-measure-")
    score = os.path.abspath(args.score)
    print("import: %d rounds of %s, cores %s; %s" % (args.rounds, score, args.cores, load()), flush=True)
    ref, ours = [], {}
    try:
        for r in range(args.rounds):
            wav = os.path.join(tmp, "render.wav")
            ref.append(run(["fluidsynth", "-q", "-n", "-i", "-F", wav, "-r", "48000", SOUNDFONT, score],
                           cores=args.cores).wall)
            for k, game in enumerate(args.game):
                # A data folder and a stem cache of its own each time: nothing is up to date.
                d = os.path.join(tmp, "data-%d-%d" % (k, r))
                env = dict(os.environ, XDG_CACHE_HOME=os.path.join(tmp, "cache-%d-%d" % (k, r)))
                res = run([game, "import", score, "--data-dir", d, "--name", "Measured %d" % r], env=env,
                          cores=args.cores)
                ours.setdefault(label_of(game, args.game), []).append(res.wall)
            print("  round %d done; %s" % (r + 1, load()), flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    ref_s = median(ref)
    print("%-28s %10s %14s %7s" % ("", "wall s", "(range)", "ratio"))
    print("%-28s %10.2f %14s %7s" % ("fluidsynth -F, once", ref_s, spread(ref), "1.00"))
    for label, xs in ours.items():
        print("%-28s %10.2f %14s %7.2f" % ("%s: import" % label, median(xs), spread(xs), median(xs) / ref_s))
    print("ended; %s" % load())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="what", required=True)
    for name in ("frames", "launch", "headless", "import"):
        p = sub.add_parser(name)
        p.add_argument("--rounds", type=int, default=5)
        p.add_argument("--game", action="append", help="the game's binary (more than one: each measured)")
        if name in ("frames", "launch"):
            p.add_argument("--frames", type=int, default=1500)
            p.add_argument("--cores", default="12,13")
            p.add_argument("--threads", type=int, default=2)
            p.add_argument("--display", default=":114")
            p.add_argument("--xvfb-core", default="14")
        if name == "frames":
            p.add_argument("--only", help="some of: 'effects off', 'effects on', 'menu' (comma-separated)")
        elif name == "headless":
            p.add_argument("--core", default="13")
            p.add_argument("--songs", default="mountainking,odetojoy,cancan")
        elif name == "import":
            p.add_argument("--cores", default="12,13")
            p.add_argument("--score", default=os.path.join(ROOT, "assets/arrangements/mountainking.mid"))
    args = ap.parse_args()
    args.game = [os.path.abspath(g) for g in (args.game or [DEFAULT_GAME])]
    {"frames": measure_frames, "launch": measure_launch, "headless": measure_headless,
     "import": measure_import}[args.what](args)


if __name__ == "__main__":
    main()
