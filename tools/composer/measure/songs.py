#!/usr/bin/env python3
"""The shipped songs as a player hears and plays them, one table row per song.

    tools/composer/measure/songs.py [--build build/release] [--assets assets] [--stems DIR]

Bakes every song's stems (velmora bake, into DIR or a fresh temporary folder) and reads:
from the charts (velmora chart) the hard chart's share of notes that change lane, its
longest stretch on one lane and the medium chart's notes a second; from the melody stem
the median time from a hard chart note to half-way up the stem's level rise (as the baked
melody test measures it); from the bake's summary the full mix's loudness, true peak and
loudness range; from the arrangement (velmora-compose --texture) the share of bars on the
bass's and the chords' most common rhythm and the tune's notes the band doubles.
Standard library only: it takes a few seconds a song.
"""
import argparse
import array
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import wave

CHART_ZERO = 6.0


def chart(velmora, path, duration):
    out = subprocess.run([velmora, "chart", path, "--song-duration", str(duration)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def lanes(times, layers):
    changes = sum(1 for a, b in zip(layers, layers[1:]) if a != b)
    longest, start = 0.0, times[0]
    for i in range(1, len(times)):
        if layers[i] != layers[i - 1]:
            start = times[i]
        longest = max(longest, times[i] - start)
    return changes / max(1, len(layers) - 1), longest


class Stem:
    """A 16-bit stereo stem as prefix sums of its mono mix's squares, for fast RMS."""

    def __init__(self, path):
        with wave.open(path, "rb") as w:
            self.rate = w.getframerate()
            frames = array.array("h", w.readframes(w.getnframes()))
        if sys.byteorder != "little":
            frames.byteswap()
        n = len(frames) // 2
        prefix = array.array("d", bytes(8 * (n + 1)))
        total = 0.0
        for i in range(n):
            m = (frames[2 * i] + frames[2 * i + 1]) / 65536.0
            total += m * m
            prefix[i + 1] = total
        self.prefix, self.frames = prefix, n

    def rms(self, a, b):
        i = max(0, min(self.frames, int(a * self.rate)))
        j = max(0, min(self.frames, int(b * self.rate)))
        return math.sqrt((self.prefix[j] - self.prefix[i]) / (j - i)) if j > i else 0.0


def median_attack(stem, times):
    offsets = []
    for t in times:
        at = t  # chart times from velmora chart already count the 6 s before chart zero
        xs = [at - 0.030 + k * 0.001 for k in range(34)]
        low, dip = min((stem.rms(x, x + 0.001), x) for x in xs)
        peak = max(stem.rms(at + k * 0.001, at + k * 0.001 + 0.001) for k in range(100))
        x = dip
        while x < at + 0.100:
            if stem.rms(x, x + 0.001) >= (low + peak) / 2:
                offsets.append(x + 0.0005 - at)
                break
            x += 0.001
    offsets.sort()
    return offsets[len(offsets) // 2] if offsets else float("nan")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--assets", default="assets")
    ap.add_argument("--stems", default=None, help="the stem cache to bake into (default: a new temporary folder)")
    args = ap.parse_args()
    velmora = os.path.join(args.build, "app", "velmora")
    compose = os.path.join(args.build, "tools", "composer", "velmora-compose")
    stems = args.stems or tempfile.mkdtemp(prefix="velmora-measure-")

    bake = subprocess.run([velmora, "bake", "--assets", args.assets, "--cache-dir", stems, "--jobs", "8", "--quiet", "--force"],
                          capture_output=True, text=True)
    if bake.returncode != 0:
        sys.exit("velmora bake failed:\n" + bake.stderr)
    loud = {}
    for line in bake.stderr.splitlines():
        # The last three figures of a summary row: loudness, true peak, range after levelling.
        m = re.match(r"\s*event:/music/(\w+)\s+(.*)$", line)
        if m:
            figures = [float(x.rstrip("%")) for x in m.group(2).split()]
            loud[m.group(1)] = tuple(figures[-3:])
    sys.stderr.write(bake.stderr)

    print("| song | hard: notes that change lane | hard: longest on one lane | attack after note | loudness | "
          "true peak | LRA | medium notes/s | bass, chords on their commonest rhythm | tune notes doubled |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    songs = sorted(f[:-5] for f in os.listdir(os.path.join(args.assets, "songs", "src")) if f.endswith(".tune"))
    for song in songs:
        definition = open(os.path.join(args.assets, "songs", song + ".song"), encoding="utf-8").read()
        name = re.search(r"^songName = (.*)$", definition, re.M).group(1)
        duration = float(re.search(r"^songDuration = (.*)$", definition, re.M).group(1))
        hard = chart(velmora, os.path.join(args.assets, "midi", song + "_hard.mid"), duration)
        medium = chart(velmora, os.path.join(args.assets, "midi", song + "_medium.mid"), duration)
        share, longest = lanes(hard["times"], hard["layers"])
        attack = median_attack(Stem(os.path.join(stems, "music", song, "melody.wav")), hard["times"])
        rate = len(medium["times"]) / (duration - CHART_ZERO)
        tex = subprocess.run([compose, "--texture", os.path.join(args.assets, "arrangements", song + ".mid")],
                             check=True, capture_output=True, text=True).stdout
        bass = re.search(r"bass \d+ \((\d+)%\)", tex).group(1)
        chords = re.search(r"chords \d+ \((\d+)%\)", tex).group(1)
        doubled = re.search(r"doubled on (\d+) of (\d+)", tex)
        lufs, peak, lra = loud.get(song, (float("nan"),) * 3)
        print(f"| {name} | {share * 100:.0f}% | {longest:.1f} s | {attack * 1000:+.0f} ms | {lufs:.1f} LUFS | {peak:.1f} dBTP | "
              f"{lra:.1f} LU | {rate:.2f} | {bass}%, {chords}% | {doubled.group(1)} of {doubled.group(2)} |")


if __name__ == "__main__":
    main()
