#!/usr/bin/env bash
# Exports a generated scene of 1 000 000 triangles over 50 meshes with 20 materials through the
# runner to .vrm and through the exporter of kind 1 to .glb, with wall time and peak memory, then
# runs the phase benchmark. Numbers go into docs/performance.md.
#   bench/export_scene.sh [BUILD_DIR]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target tarnwick Brenmoor tarnwick-export-kind bench_export >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_export_scene.py "$work/field.json" 1000000 50 20
echo "scene file: $(du -h "$work/field.json" | cut -f1)"

measure() {
  local label=$1; shift
  /usr/bin/time -f "$label: wall %e s, peak memory %M KiB" "$@" >/dev/null
}
TMPDIR=$work measure "runner -> .vrm" "$build/bin/tarnwick" "$work/field.json" "$work/field.vrm"
TMPDIR=$work measure "export-kind -> .glb" "$build/bin/tarnwick-export-kind" --kind glb --options "output_buffer=0;" \
  "$work/field.json" "$work/field.glb"
TMPDIR=$work measure "export-kind -> .glb (Draco)" "$build/bin/tarnwick-export-kind" --kind glb \
  "$work/field.json" "$work/field-draco.glb"
ls -l "$work"/*.vrm "$work"/*.glb
TMPDIR=$work "$build/bin/bench_export" "$work/field.json"
