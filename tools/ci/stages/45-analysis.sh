#!/usr/bin/env bash
# The audio analysis of imported recordings, measured: every song of the test set (the
# shipped arrangements and the songs of tools/analysis/src/TestSongs.cpp) rendered with
# FluidSynth, our onsets and beats scored against the MIDI notes and beat grid beside
# Debian's aubio-tools on the same renderings. Fails when ours scores under aubio's on
# any song. Uses the release build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
exe=build/release/tools/analysis/velmora-measure-analysis
[[ -x "$exe" ]] || { echo "analysis: $exe is not built"; exit 1; }
"$exe" --aubio --beside-aubio --jobs "${JOBS:-2}"
