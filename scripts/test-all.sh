#!/usr/bin/env bash
# Sets the machine up, then builds and runs every test in every
# configuration: x86_64 with AddressSanitizer and UndefinedBehaviorSanitizer,
# x86_64 with ThreadSanitizer, and armhf under qemu-arm; then the fuzz
# targets (clang, libFuzzer) replay their corpora once, without fuzzing
# (scripts/fuzz.sh fuzzes for long). Then it builds the Debian packages for
# amd64 (from the native configuration, building only what is installed) and
# armhf (from the armhf tree just built) and checks them
# (tests/package/check-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc)
status=0
for preset in asan tsan armhf fuzz; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== ${preset}: test"
  if ! ctest --preset "$preset" -j "$jobs"; then
    status=1
  fi
done
echo "=== packages: amd64"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target installable
if ! ./tests/package/check-packages.sh build/native; then
  status=1
fi
echo "=== packages: armhf"
if ! ./tests/package/check-packages.sh build/armhf; then
  status=1
fi
exit $status
