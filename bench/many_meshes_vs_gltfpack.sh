#!/usr/bin/env bash
# A scene of many small meshes exported to .glb (plain buffers) against gltfpack repacking that
# .glb, side by side: each round runs the export, then gltfpack on the file it wrote.
#   bench/many_meshes_vs_gltfpack.sh [BUILD_DIR] [MESHES] [ROUNDS]   (defaults: build-bench 8000 12)
#   BENCH_BASE=DIR   a second build (e.g. of the tree before a change), whose export runs in each
#                    round too, so that the three commands see the same load on the machine
# The scene holds 100 000 triangles over MESHES grid meshes and 20 materials (bench/make_export_scene.py).
# It prints, for both commands, the fastest and the median wall time, the same for the CPU time
# (user + system) and the highest peak resident memory, then the export's share of gltfpack's time.
# The median is worth reading beside the fastest: on a virtual machine the kernel's first touch of
# fresh memory varies from run to run, and both commands allocate hundreds of MB.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
meshes=${2:-8000}
rounds=${3:-12}

scripts/setup
gltfpack=tools/node_modules/.bin/gltfpack
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick Brenmoor tarnwick-export-kind >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
python3 bench/make_export_scene.py "$work/scene.json" 100000 "$meshes" 20
base=${BENCH_BASE:-}
for ((round = 0; round < rounds; ++round)); do
  if [ -n "$base" ]; then
    /usr/bin/time -f "before %e %U %S %M" -a -o "$work/times" "$base/bin/tarnwick-export-kind" --kind glb \
      --options "output_buffer=0;" "$work/scene.json" "$work/before.glb" >/dev/null 2>&1
  fi
  /usr/bin/time -f "tarnwick %e %U %S %M" -a -o "$work/times" "$build/bin/tarnwick-export-kind" --kind glb \
    --options "output_buffer=0;" "$work/scene.json" "$work/plain.glb" >/dev/null 2>&1
  /usr/bin/time -f "gltfpack %e %U %S %M" -a -o "$work/times" "$gltfpack" -i "$work/plain.glb" -o "$work/packed.glb" \
    >/dev/null 2>&1
done
python3 - "$work/times" "$meshes" "$rounds" <<'REPORT'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.startswith(("before", "tarnwick", "gltfpack"))]
summary = {}
for tool in [t for t in ("before", "tarnwick", "gltfpack") if any(r[0] == t for r in rows)]:
    wall = [float(r[1]) for r in rows if r[0] == tool]
    cpu = [float(r[2]) + float(r[3]) for r in rows if r[0] == tool]
    peak = max(int(r[4]) for r in rows if r[0] == tool) / 1024
    summary[tool] = (min(wall), statistics.median(wall), min(cpu), statistics.median(cpu))
    print("%-8s %s meshes, %s rounds: wall fastest %.2f s, median %.2f s; CPU fastest %.2f s, median %.2f s; peak %.0f MiB"
          % ((tool, sys.argv[2], sys.argv[3]) + summary[tool] + (peak,)))
t, g = summary["tarnwick"], summary["gltfpack"]
print("tarnwick / gltfpack: wall fastest %.2f, median %.2f; CPU fastest %.2f, median %.2f"
      % (t[0] / g[0], t[1] / g[1], t[2] / g[2], t[3] / g[3]))
REPORT
