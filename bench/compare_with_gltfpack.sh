#!/usr/bin/env bash
# The whole export command against other tools on the same mesh, in one run.
#   bench/compare_with_gltfpack.sh [BUILD_DIR] [TRIANGLES...]   (default: build-bench; 100000 1000000 4000000)
#   BENCH_REPEAT=N   runs of each command, the fastest kept (default 3)
# For each size it makes a scene of one grid mesh (UVs; normals are computed by the export), writes
# the same mesh as OBJ, and measures wall time and peak memory of
#   tarnwick -> .vrm, tarnwick-export-kind -> .glb with plain buffers and with Draco,
#   gltfpack (npm, pinned in tools/package-lock.json) OBJ -> .glb, assimp (Debian assimp-utils) OBJ -> .glb,
# then prints the ratios tarnwick / gltfpack and the scaling between sizes, and the stages of the
# plain export (bench_export_stages) for each size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift $(( $# > 0 ? 1 : 0 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000 4000000)

scripts/setup
if ! command -v assimp >/dev/null 2>&1; then
  echo "installing assimp-utils"
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y -qq --no-install-recommends assimp-utils >/dev/null
fi
gltfpack=tools/node_modules/.bin/gltfpack
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick Brenmoor tarnwick-export-kind bench_export_stages >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

# Each command runs this many times; the fastest run's wall time is kept (the others are mostly
# noise from the machine), and the highest peak of all runs.
repeat=${BENCH_REPEAT:-3}

# measure LABEL COMMAND...: prints "LABEL wall_seconds peak_kib" and keeps it in $work/results
measure() {
  local label=$1; shift
  local wall="" peak=0 run_wall run_peak i
  for ((i = 0; i < repeat; ++i)); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
    read -r run_wall run_peak <"$work/time"
    if [ -z "$wall" ] || awk -v a="$run_wall" -v b="$wall" 'BEGIN { exit !(a < b) }'; then wall=$run_wall; fi
    [ "$run_peak" -gt "$peak" ] && peak=$run_peak
  done
  printf '%-34s wall %7.2f s   peak %8.1f MiB\n' "$label" "$wall" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  echo "$label $wall $peak" >>"$work/results"
}
value() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$work/results"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

for n in "${sizes[@]}"; do
  echo "== $n triangles"
  python3 bench/make_export_scene.py "$work/grid.json" "$n" 1 1 >/dev/null
  python3 bench/scene_to_obj.py "$work/grid.json" "$work/grid.obj"
  echo "scene file $(du -h "$work/grid.json" | cut -f1), OBJ $(du -h "$work/grid.obj" | cut -f1)"
  measure "vrm-$n" "$build/bin/tarnwick" "$work/grid.json" "$work/grid.vrm"
  measure "glb-plain-$n" "$build/bin/tarnwick-export-kind" --kind glb --options "output_buffer=0;" "$work/grid.json" "$work/plain.glb"
  measure "glb-draco-$n" "$build/bin/tarnwick-export-kind" --kind glb --options "output_buffer=1;" "$work/grid.json" "$work/draco.glb"
  measure "gltfpack-$n" "$gltfpack" -i "$work/grid.obj" -o "$work/gltfpack.glb"
  measure "assimp-$n" assimp export "$work/grid.obj" "$work/assimp.glb" -fglb2
  echo "stages of the plain export:"
  mkdir -p "$work/stages"
  "$build/bin/bench_export_stages" "$work/grid.json" "$work/stages" | sed 's/^/  /'
  rm -rf "$work/stages" "$work"/*.glb "$work"/*.vrm
  echo "ratios tarnwick .glb plain / gltfpack: wall $(ratio "$(value "glb-plain-$n" 2)" "$(value "gltfpack-$n" 2)")," \
       "peak memory $(ratio "$(value "glb-plain-$n" 3)" "$(value "gltfpack-$n" 3)")"
  echo "ratios tarnwick .glb plain / assimp:   wall $(ratio "$(value "glb-plain-$n" 2)" "$(value "assimp-$n" 2)")," \
       "peak memory $(ratio "$(value "glb-plain-$n" 3)" "$(value "assimp-$n" 3)")"
done

echo "== scaling (wall time of the larger size / the smaller)"
for ((i = 1; i < ${#sizes[@]}; ++i)); do
  a=${sizes[i-1]} b=${sizes[i]}
  for k in vrm glb-plain glb-draco gltfpack; do
    echo "$k $b / $a: $(ratio "$(value "$k-$b" 2)" "$(value "$k-$a" 2)") (sizes $(ratio "$b" "$a") x)"
  done
done
