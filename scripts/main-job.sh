#!/usr/bin/env bash
# Sets the machine up, builds the native configuration and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
cd build/native
exec ./motionsteps-demo "$@"
