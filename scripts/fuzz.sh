#!/usr/bin/env bash
# Fuzzes the readers of outside data with libFuzzer for a long time.
#
#   scripts/fuzz.sh [TARGET] [SECONDS]
#
# TARGET is one of the fuzz_* programs of tests/fuzz/ (all of them, one
# after the other, when it is omitted or "all"); SECONDS is the time per
# target (default 600). Builds the fuzz preset first. Each target starts
# from its corpus in tests/fuzz/corpus/<target>/ and adds what it finds to
# build/fuzz/corpus/<target>/ (the repository's corpus is not changed:
# copy a failing input there, named after what it shows, so that ctest
# replays it). A crash, a leak or a sanitizer report stops the target and
# leaves the input as build/fuzz/artifacts/<target>/crash-*; the script
# then exits 1. The executions reached are printed per target.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-600}

if [ -f /tmp/ccenv.sh ]; then . /tmp/ccenv.sh; fi
cmake --preset fuzz >/dev/null
if [ "$target" = all ]; then
  cmake --build --preset fuzz
  targets=$(sed -n '/^set(FUZZ_TARGETS/,/)/p' tests/fuzz/CMakeLists.txt | grep -o 'fuzz_[a-z_]*')
else
  cmake --build --preset fuzz --target "$target"
  targets=$target
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# The targets write the host's files per input: in memory they run several
# times faster than on disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build/fuzz
status=0
for t in $targets; do
  mkdir -p "corpus/$t" "artifacts/$t"
  echo "=== $t: ${seconds} s"
  log="artifacts/$t/fuzz.log"
  options=()
  case $t in
    fuzz_sequence_file) options=(-dict=../../tests/fuzz/sequence.dict) ;;
    fuzz_xml_stream_file | fuzz_parameters_xml) options=(-dict=../../tests/fuzz/xml.dict) ;;
    # Each input of this target covers tens of thousands of counters (a
    # step loaded and saved every way); libFuzzer's entropic schedule then
    # spends about two thirds of the time keeping its rare-feature list
    # (a linear search per counter hit), so it runs with the plain schedule:
    # about four times the executions per second, as much coverage.
    fuzz_parameters_folder_stream) options=(-entropic=0) ;;
  esac
  if ./"$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
       "${options[@]}" -artifact_prefix="artifacts/$t/" \
       "corpus/$t" "../../tests/fuzz/corpus/$t" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s += $2} END {print s + 0}')
  echo "$t: $result, $runs executions (log: build/fuzz/$log)"
  if [ "$result" = FAILED ]; then grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true; fi
done
exit $status
