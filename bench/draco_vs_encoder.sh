#!/usr/bin/env bash
# The Draco export of one grid mesh against Draco's own draco_encoder on the same mesh as OBJ,
# side by side: each round runs the export (.glb, Draco), then the encoder with the settings the
# export uses (14 / 12 / 10 quantization bits, compression level 7).
#   bench/draco_vs_encoder.sh [BUILD_DIR] [TRIANGLES] [ROUNDS]   (defaults: build-bench 1000000 5)
#   BENCH_BASE=DIR   a second build (e.g. of the tree before a change), run in each round too
# It prints the fastest and the median wall time, the fastest CPU time (user + system) and the
# highest peak resident memory of each command, and the export's share of the encoder's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
triangles=${2:-1000000}
rounds=${3:-5}
base=${BENCH_BASE:-}
command -v draco_encoder >/dev/null || { echo "draco_encoder is missing (Debian package draco)" >&2; exit 1; }
if [ ! -x "$build/bin/tarnwick-export-kind" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 4 --target tarnwick Brenmoor tarnwick-export-kind >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
python3 bench/make_export_scene.py "$work/grid.json" "$triangles" 1 1
python3 bench/scene_to_obj.py "$work/grid.json" "$work/grid.obj"
# The two builds write into folders of their own under one file name, which names the root node.
mkdir -p "$work/before"
for ((round = 0; round < rounds; ++round)); do
  if [ -n "$base" ]; then
    /usr/bin/time -f "before %e %U %S %M" -a -o "$work/times" "$base/bin/tarnwick-export-kind" --kind glb \
      --options "output_buffer=1;" "$work/grid.json" "$work/before/grid.glb" >/dev/null 2>&1
  fi
  /usr/bin/time -f "tarnwick %e %U %S %M" -a -o "$work/times" "$build/bin/tarnwick-export-kind" --kind glb \
    --options "output_buffer=1;" "$work/grid.json" "$work/grid.glb" >/dev/null 2>&1
  /usr/bin/time -f "encoder %e %U %S %M" -a -o "$work/times" draco_encoder -i "$work/grid.obj" -o "$work/grid.drc" \
    -qp 14 -qt 12 -qn 10 -cl 7 >/dev/null 2>&1
done
if [ -n "$base" ] && ! cmp -s "$work/before/grid.glb" "$work/grid.glb"; then echo "the two builds wrote different files"; fi
python3 - "$work/times" "$triangles" <<'REPORT'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.startswith(("before", "tarnwick", "encoder"))]
summary = {}
for tool in [t for t in ("before", "tarnwick", "encoder") if any(r[0] == t for r in rows)]:
    mine = [r for r in rows if r[0] == tool]
    wall = [float(r[1]) for r in mine]
    cpu = min(float(r[2]) + float(r[3]) for r in mine)
    peak = max(int(r[4]) for r in mine) / 1024
    summary[tool] = (min(wall), statistics.median(wall), cpu, peak)
    print("%-8s %s triangles: wall fastest %.2f s, median %.2f s; CPU fastest %.2f s; peak %.0f MiB" % ((tool, sys.argv[2]) + summary[tool]))
t, e = summary["tarnwick"], summary["encoder"]
print("tarnwick / draco_encoder: wall fastest %.2f, median %.2f; CPU %.2f; peak %.2f" % (t[0] / e[0], t[1] / e[1], t[2] / e[2], t[3] / e[3]))
REPORT
