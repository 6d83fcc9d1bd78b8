#!/usr/bin/env bash
# The browser edition, built once: the web preset (the game and the engine core's tests
# as WebAssembly, the page in build/web/dist, the stems baked and encoded by the release
# build's velmora), the engine core's tests under node, then the page served by
# velmora-services --web and played in Debian's headless Chromium through
# playwright-core (tests/web/browser): the menu, a key and touches moving the ball, an
# autoplay run's sync error, the audio context, a reload keeping a record.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
jobs="${JOBS:-$(nproc)}"
TIMEFORMAT="   %R s wall, %U s user, %S s system"

echo "web: build"
time {
    cmake --preset web >/dev/null
    cmake --build --preset web -j "$jobs"
}
echo "web: the engine core's tests under node"
time ctest --preset web -j "$jobs"

echo "web: the page in headless Chromium"
cmake --build --preset release -j "$jobs" --target velmora-services >/dev/null
time {
    # playwright-core at the version package-lock.json pins; it downloads no browser.
    (cd tests/web/browser && npm ci --no-audit --no-fund --loglevel=error)
    node --test --test-concurrency=1 tests/web/browser/
}
