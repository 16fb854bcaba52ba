#!/usr/bin/env bash
# Long runs: every synchronous step 10^6 times and every asynchronous step
# 10^5 times (a tenth of them stopped with TurnOff at a random moment), the
# parameters saved and loaded every 1,000 runs. Prints, per step, the
# resident memory at the start and at the end and the live-object counts of
# the host modules and of the module; fails when memory grows by more than
# 1 MiB or an object is left over.
#
#   scripts/soak.sh [SYNC_RUNS [ASYNC_RUNS]]
#
# Builds and runs in the native preset (no sanitizer, so that the resident
# memory is the program's own); PRESET=asan runs the same under
# AddressSanitizer (memory is then reported, not limited). ctest runs a
# short version (about 10^4 runs) as soak_test.
set -euo pipefail
cd "$(dirname "$0")/.."

sync_runs=${1:-1000000}
async_runs=${2:-100000}
preset=${PRESET:-native}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" --target soak_test MotionSteps Brindal Quorvel Streams MotionSimulation

cd "build/$preset"
echo "=== soak: ${sync_runs} runs per synchronous step, ${async_runs} per asynchronous step (${preset})"
MOTIONSTEPS_SOAK_SYNC_RUNS=$sync_runs MOTIONSTEPS_SOAK_ASYNC_RUNS=$async_runs ./tests/soak_test
