#!/usr/bin/env bash
# Sets the machine up, builds the native configuration and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset native >/dev/null
# Only what the main job needs: the modules and mcsteps, not the tests.
cmake --build --preset native -j "$(nproc)" --target mcsteps
cd build/native
# The main job: the pick-and-place cell of examples/, run by the sequence
# runner, which prints one row per step. Arguments are passed on (for
# example --trace or --plot axes.svg).
exec ./mcsteps run ../../examples/pick-and-place.xml "$@"
