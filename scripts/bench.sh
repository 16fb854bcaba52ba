#!/usr/bin/env bash
# Builds the benchmark program in the native preset, runs it with
# repetitions and prints one table: measurement, this module's median, its
# floor's median (measured in the same run), their ratio, the goal and
# whether it is met (a synchronous step gets a second row, against a floor
# that also reads the clock twice as a run must). Then the allocation
# counts, the cost of `mcsteps run` against `mcsteps list`, and the size of
# the stripped module.
#
#   ./scripts/bench.sh [REPETITIONS] [extra benchmark options...]
#
# Absolute times vary on a shared machine; the ratios are what to compare.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}
shift || true

# shellcheck disable=SC1091
[ -f /tmp/ccenv.sh ] && . /tmp/ccenv.sh
cmake --preset native >/dev/null
cmake --build --preset native --target motionsteps_bench mcsteps >/dev/null

build=build/native
out=$(mktemp)
trap 'rm -f "$out"' EXIT
(cd "$build" && bench/motionsteps_bench --benchmark_repetitions="$repetitions" \
   --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json \
   --benchmark_min_time=0.2 "$@" >/dev/null)

python3 - "$out" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
goals = {"Sync": 1.25, "AsyncStart": 1.25, "AsyncRun": 1.5, "Param": 3.0,
         "XMLSave": 2.0, "XMLLoad": 2.0, "FolderSave": 2.0, "FolderLoad": 2.0}
medians = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]
    measurement, side = name.rsplit("/", 1)
    medians.setdefault(measurement, {})[side] = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
def show(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns
ctx = data["context"]
print("Machine: %s, %d x %.0f MHz, load average %s" % (ctx.get("host_name", "?"), ctx["num_cpus"], ctx["mhz_per_cpu"],
      " ".join("%.1f" % x for x in ctx.get("load_avg", []))))
print()
print("| Measurement | Module (median) | Floor (median) | Ratio | Goal | Met |")
print("|---|---|---|---|---|---|")
for measurement, sides in medians.items():
    if "module" not in sides or "floor" not in sides:
        continue
    goal = goals[measurement.split("/")[0]]
    # A second floor, where there is one: the same calls plus the work the
    # operation must do besides them (for a synchronous run, the two clock
    # readings of its execution time). Its row follows the plain floor's.
    for floor, label in (("floor", measurement), ("clockfloor", measurement + " (floor with clock reads)")):
        if floor not in sides:
            continue
        ratio = sides["module"] / sides[floor]
        print("| %s | %s | %s | %.2fx | <= %.2fx | %s |" % (label, show(sides["module"]), show(sides[floor]),
              ratio, goal, "yes" if ratio <= goal else "no"))
PY

echo
(cd "$build" && bench/motionsteps_bench --allocations)

echo
examples=(examples/*.xml)
runs=20
time_of() {  # milliseconds for $runs runs of the given command
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000000 ))
}
run_ms=0
for example in "${examples[@]}"; do
  ms=$(cd "$build" && time_of ./mcsteps run "../../$example" --time-scale 0)
  run_ms=$((run_ms + ms))
done
list_ms=$(cd "$build" && time_of ./mcsteps list)
echo "mcsteps run of the ${#examples[@]} examples: ${run_ms} ms in all, $((run_ms / ${#examples[@]})) ms each;" \
     "mcsteps list (process start and module loading): ${list_ms} ms (report only)"

stripped=$(mktemp)
strip=strip
module="$build/_binARM32/MotionSteps.so"
if [ -f build/armhf/_binARM32/MotionSteps.so ] && command -v arm-linux-gnueabihf-strip >/dev/null; then
  strip=arm-linux-gnueabihf-strip
  module=build/armhf/_binARM32/MotionSteps.so
fi
"$strip" -o "$stripped" "$module"
size=$(stat -c %s "$stripped")
rm -f "$stripped"
echo "stripped $(basename "$module") ($module): $((size / 1024)) KiB (goal for armhf: <= 256 KiB)"
