#!/usr/bin/env python3
"""How much a run's judgement depends on the frame rate: plays each song headless at
several fixed frame steps and compares the runs with the one at the reference rate.

    tools/replay/judgement_by_fps.py [--velmora PATH] [--difficulty hard]
        [--fps 30,60,144,47,97,200] [--reference 60] [--human SEED] [--no-obstacles]
        [--songs id,id,...] [--seeds 2,3]

With --seeds, the runs at the reference rate with other seeds of the random generator
are compared too (what randomness alone changes).

Each run prints its JSON line (the totals); a measuring build prints a line a judgement
besides ("JUDGE note N caught|missed ...", "JUDGE spike ... hit ..."), and then the
comparison goes note by note. tools/replay/measure-judgements.patch makes that build:

    git worktree add /tmp/measure HEAD && cd /tmp/measure
    git apply tools/replay/measure-judgements.patch
    cmake --preset release && cmake --build --preset release --target velmora

The same patch adds a person to the autoplay (--human SEED): presses planned from the
chart, 50 ms early with up to 30 ms of jitter either way (VELMORA_HUMAN_OFFSET,
VELMORA_HUMAN_JITTER in seconds), each landing in the first frame after it happens,
the same presses at every frame rate.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

JUDGE = re.compile(r"^JUDGE note (\d+) (caught|missed) frame (\d+) time ([0-9.]+)")
SPIKE = re.compile(r"^JUDGE spike x ([-0-9.]+) hit")


def play(velmora, song, difficulty, fps, human, obstacles, data_dir, seed=1):
    cmd = [velmora, "--headless", "--song", song, "--difficulty", difficulty, "--autoplay",
           "--fps", str(fps), "--data-dir", data_dir, "--seed", str(seed)]
    if not obstacles:
        cmd.append("--no-obstacles")
    env = dict(os.environ)
    if human is not None:
        env["VELMORA_HUMAN"] = str(human)
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, check=False)
    if out.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({out.returncode}): {out.stderr.strip()}")
    notes, spikes, total = {}, 0, None
    for line in out.stdout.splitlines():
        if m := JUDGE.match(line):
            notes.setdefault(int(m.group(1)), m.group(2))
        elif SPIKE.match(line):
            spikes += 1
        elif line.startswith("{"):
            total = json.loads(line)
    return total, notes, spikes


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velmora", default="build/release/app/velmora")
    ap.add_argument("--difficulty", default="hard")
    ap.add_argument("--fps", default="30,60,144,47,97,200")
    ap.add_argument("--reference", type=int, default=60)
    ap.add_argument("--human", type=int, default=None)
    ap.add_argument("--no-obstacles", action="store_true")
    ap.add_argument("--songs", default="")
    ap.add_argument("--seeds", default="")
    args = ap.parse_args()
    rates = [int(f) for f in args.fps.split(",")]
    if args.reference not in rates:
        rates.insert(0, args.reference)
    songs = [s for s in args.songs.split(",") if s]
    if not songs:
        listed = subprocess.run([args.velmora, "songs"], capture_output=True, text=True, check=True).stdout
        songs = [song["id"] for song in json.loads(listed)]
    fields = ["notes_caught", "highest_streak", "points", "lives_left", "finished", "failed"]
    with tempfile.TemporaryDirectory(prefix="velmora-judgement-") as data:
        for song in songs:
            ref = play(args.velmora, song, args.difficulty, args.reference, args.human, not args.no_obstacles, data)
            print(f"== {song} {args.difficulty}, reference {args.reference} fps: "
                  + ", ".join(f"{k} {ref[0][k]}" for k in fields) + f", spikes hit {ref[2]}")
            others = [(fps, 1) for fps in rates if fps != args.reference]
            others += [(args.reference, int(seed)) for seed in args.seeds.split(",") if seed]
            for fps, seed in others:
                total, notes, spikes = play(args.velmora, song, args.difficulty, fps, args.human,
                                            not args.no_obstacles, data, seed)
                differ = sorted(i for i in set(notes) | set(ref[1]) if notes.get(i) != ref[1].get(i))
                totals = ", ".join(f"{k} {total[k]}" for k in fields if total[k] != ref[0][k]) or "same totals"
                per_note = (f"{len(differ)} of {len(ref[1])} notes judged otherwise"
                            + (f" (first: {', '.join(map(str, differ[:8]))})" if differ else "")) if ref[1] else \
                    "no per-note lines (not a measuring build)"
                run = f"{fps:4d} fps" + (f", seed {seed}" if seed != 1 else "")
                print(f"   {run}: {per_note}; {totals}; spikes hit {spikes}")


if __name__ == "__main__":
    main()
