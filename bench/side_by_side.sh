#!/usr/bin/env bash
# A scene of 1 000 000 triangles over 50 meshes (20 materials, so 100 parts) exported to .glb plain,
# .glb Draco and .vrm on one thread and on all: the benchmark's times, then one process per kind
# and thread count for the memory peak. Numbers go into docs/performance.md.
#   bench/side_by_side.sh [BUILD_DIR] [TRIANGLES] [MESHES]   (defaults: build-bench 1000000 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
triangles=${2:-1000000}
meshes=${3:-50}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target bench_side_by_side >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_export_scene.py "$work/field.json" "$triangles" "$meshes" 20
TMPDIR=$work "$build/bin/bench_side_by_side" "$work/field.json" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
for kind in glb_plain glb_draco vrm; do
  for threads in 1 0; do
    TMPDIR=$work "$build/bin/bench_side_by_side" "$work/field.json" --peak "$kind" "$threads"
  done
done
