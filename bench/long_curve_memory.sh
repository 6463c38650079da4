#!/usr/bin/env bash
# Peak memory and time of exporting one animation curve of many keys, against gltfpack
# repacking the .glb it wrote, side by side.
#   bench/long_curve_memory.sh [BUILD_DIR] [KEYS...]   (defaults: build-bench; 160000 640000 2560000)
#   BENCH_BASE=DIR   a second build (e.g. of the tree before a change), run in each round too
#   BENCH_REPEAT=N   rounds (default 3); the fastest time and the highest peak of each are kept
# The scene is one one-quad mesh whose transform's translateX is keyed KEYS times
# (bench/make_long_curve_scene.py); the export is a .glb with plain buffers and animation.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift $(( $# > 0 ? 1 : 0 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(160000 640000 2560000)
repeat=${BENCH_REPEAT:-3}
base=${BENCH_BASE:-}
gltfpack=tools/node_modules/.bin/gltfpack

if [ ! -x "$build/bin/tarnwick-export-kind" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 4 --target tarnwick Brenmoor tarnwick-export-kind >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

# The two builds write into folders of their own under one file name, which names the root node.
mkdir -p "$work/before"
for keys in "${sizes[@]}"; do
  python3 bench/make_long_curve_scene.py "$work/curve.json" "$keys"
  : >"$work/times"
  for ((round = 0; round < repeat; ++round)); do
    if [ -n "$base" ]; then
      /usr/bin/time -f "before %e %U %S %M" -a -o "$work/times" "$base/bin/tarnwick-export-kind" --kind glb \
        --options "output_buffer=0;output_animations=1;" "$work/curve.json" "$work/before/curve.glb" >/dev/null 2>&1
    fi
    /usr/bin/time -f "tarnwick %e %U %S %M" -a -o "$work/times" "$build/bin/tarnwick-export-kind" --kind glb \
      --options "output_buffer=0;output_animations=1;" "$work/curve.json" "$work/curve.glb" >/dev/null 2>&1
    /usr/bin/time -f "gltfpack %e %U %S %M" -a -o "$work/times" "$gltfpack" -i "$work/curve.glb" -o "$work/packed.glb" \
      >/dev/null 2>&1
  done
  if [ -n "$base" ] && ! cmp -s "$work/before/curve.glb" "$work/curve.glb"; then echo "$keys keys: the two builds wrote different files"; fi
  python3 - "$work/times" "$keys" "$(stat -c %s "$work/curve.json")" "$(stat -c %s "$work/curve.glb")" <<'REPORT'
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.startswith(("before", "tarnwick", "gltfpack"))]
keys, scene, output = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print("%d keys (scene file %.1f MB, output %.1f MB):" % (keys, scene / 1e6, output / 1e6))
for tool in [t for t in ("before", "tarnwick", "gltfpack") if any(r[0] == t for r in rows)]:
    mine = [r for r in rows if r[0] == tool]
    wall = min(float(r[1]) for r in mine)
    cpu = min(float(r[2]) + float(r[3]) for r in mine)
    peak = max(int(r[4]) for r in mine)
    print("  %-8s wall %.2f s, CPU %.2f s, peak %.0f MiB (%.0f bytes a key)" % (tool, wall, cpu, peak / 1024, peak * 1024 / keys))
REPORT
done
