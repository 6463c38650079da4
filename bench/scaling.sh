#!/usr/bin/env bash
# How the whole export's cost grows with each dimension of a scene, each grown from N to 4N and 16N.
#   bench/scaling.sh [BUILD_DIR] [DIMENSION[:SIZE,SIZE...]...]   (default: build-bench; every dimension,
#                     each at its sizes below; "meshes:1000,4000" takes only those sizes)
#   BENCH_REPEAT=N    runs of each export, the fastest kept (default 3)
#   BENCH_BASE=DIR    a second build (e.g. of the tree before a change) run in turn with the first,
#                     export for export, so that both see the same load on the machine
#   BENCH_KIND="glb --options output_buffer=0;"   the output kind and options of tarnwick-export-kind
#                     (a dimension below may add options of its own to them)
#   BENCH_PEER=0      leaves out the peer: without it, gltfpack (tools/) re-packs each .glb the
#                     export wrote, in the same round, and its times and peak are printed after
# Dimensions (bench/make_scaling_scene.py writes the scenes):
#   meshes      1 000 / 4 000 / 16 000 meshes, 100 000 triangles in all
#   groups      1 000 / 4 000 / 16 000 transform groups (a tree four wide, a mesh under each leaf)
#   materials   62 / 250 / 1 000 materials with a file texture each, on 1 000 meshes
#   joints      32 / 125 / 500 joints skinning a 40 000-vertex grid (dense weight rows)
#   influences  6 250 / 25 000 / 100 000 vertices skinned to 500 joints
#   curves      625 / 2 500 / 10 000 animation curves
#   targets     12 / 50 / 200 blend-shape targets
#   character   50 / 100 / 200 joints on 40 000 vertices, the three exports run in turn
#   depth       a chain of 1 000 / 4 000 / 16 000 transforms above one mesh (object space)
#   chain       a chain of 250 / 1 000 / 4 000 joints skinning a 400-vertex grid (object space,
#               with animation, so that the skin is written)
#   facegroups  one mesh of 1 600 / 6 400 / 25 600 faces, a shading group on every face
#   keys        one curve of 40 000 / 160 000 / 640 000 keys
# For each size it prints the scene file's size, the wall time, the CPU time (user + system) and
# the peak resident memory of the export command, and the growth of each from the size before;
# then the same for the peer on the file the export wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift $(( $# > 0 ? 1 : 0 ))
dimensions=("$@")
[ ${#dimensions[@]} -gt 0 ] || dimensions=(meshes groups materials joints influences curves targets character depth chain facegroups keys)
repeat=${BENCH_REPEAT:-3}
base=${BENCH_BASE:-}
read -r -a kind <<<"${BENCH_KIND:-glb --options output_buffer=0;}"
peer=${BENCH_PEER:-1}
gltfpack=$PWD/tools/node_modules/.bin/gltfpack
[ "$peer" = 0 ] || [ -x "$gltfpack" ] || { echo "bench/scaling.sh: no $gltfpack (scripts/setup installs it; BENCH_PEER=0 leaves it out)" >&2; exit 1; }

if [ ! -x "$build/bin/tarnwick-export-kind" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 4 --target tarnwick Brenmoor tarnwick-export-kind >/dev/null
fi
builds=("$build")
[ -n "$base" ] && builds=("$base" "$build")
shown=("${builds[@]}")
[ "$peer" = 0 ] || shown+=(gltfpack)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

sizes_of() {
  case $1 in
    meshes|groups) echo 1000 4000 16000 ;;
    materials) echo 62 250 1000 ;;
    joints) echo 32 125 500 ;;
    influences) echo 6250 25000 100000 ;;
    curves) echo 625 2500 10000 ;;
    targets) echo 12 50 200 ;;
    character) echo 50 100 200 ;;
    depth) echo 1000 4000 16000 ;;
    chain) echo 250 1000 4000 ;;
    facegroups) echo 1600 6400 25600 ;;
    keys) echo 40000 160000 640000 ;;
    *) echo "unknown dimension $1" >&2; return 1 ;;
  esac
}

# make_scene DIMENSION SIZE FILE
make_scene() {
  case $1 in
    joints|character) python3 bench/make_scaling_scene.py "$3" joints "$2" 40000 ;;
    influences) python3 bench/make_scaling_scene.py "$3" joints 500 "$2" ;;
    *) python3 bench/make_scaling_scene.py "$3" "$1" "$2" ;;
  esac
}

# The options a dimension adds to the kind's: the hierarchy is written as it is only in object
# space, and a skin only with animation.
extra_options() {
  case $1 in
    depth) echo "transform_space=1;" ;;
    chain) echo "transform_space=1;output_animations=1;" ;;
    keys) echo "output_animations=1;" ;;
  esac
}

# run_once BUILD SCENE: prints "wall cpu peak_kib" of one export; the file stays as $work/out.glb
run_once() {
  local args=("${kind[@]}") extra
  extra=$(extra_options "$dimension")
  if [ -n "$extra" ]; then
    if [ ${#args[@]} -ge 3 ] && [ "${args[1]}" = --options ]; then args[2]="${args[2]}$extra"; else args+=(--options "$extra"); fi
  fi
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$1/bin/tarnwick-export-kind" --kind "${args[@]}" "$2" "$work/out.glb" \
    >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

# run_peer: prints "wall cpu peak_kib" of gltfpack re-packing $work/out.glb
run_peer() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$gltfpack" -i "$work/out.glb" -o "$work/packed.glb" \
    >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  rm -f "$work/packed.glb"
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

# measure LABEL SCENE...: each build exports each scene in turn, REPEAT rounds; the fastest wall and
# CPU time and the highest peak of each are kept in $work/results as "LABEL BUILD SCENE wall cpu peak"
measure() {
  local label=$1; shift
  local scenes=("$@") round b s wall cpu peak key
  declare -A best_wall best_cpu most_peak
  for ((round = 0; round < repeat; ++round)); do
    for s in "${scenes[@]}"; do
      for b in "${builds[@]}"; do
        read -r wall cpu peak < <(run_once "$b" "$s")
        keep_best "$b|$s"
      done
      # The peer reads the file the last build wrote.
      if [ "$peer" != 0 ]; then
        read -r wall cpu peak < <(run_peer)
        keep_best "gltfpack|$s"
      fi
      rm -f "$work/out.glb"
    done
  done
  for s in "${scenes[@]}"; do
    for b in "${shown[@]}"; do
      key="$b|$s"
      echo "$label $b $s ${best_wall[$key]} ${best_cpu[$key]} ${most_peak[$key]}" >>"$work/results"
    done
  done
}

# keep_best KEY: the fastest wall and CPU time and the highest peak of $wall $cpu $peak so far
keep_best() {
  local key=$1
  if [ -z "${best_wall[$key]:-}" ] || awk -v a="$wall" -v b="${best_wall[$key]}" 'BEGIN { exit !(a < b) }'; then best_wall[$key]=$wall; fi
  if [ -z "${best_cpu[$key]:-}" ] || awk -v a="$cpu" -v b="${best_cpu[$key]}" 'BEGIN { exit !(a < b) }'; then best_cpu[$key]=$cpu; fi
  if [ "$peak" -gt "${most_peak[$key]:-0}" ]; then most_peak[$key]=$peak; fi
}

for wanted in "${dimensions[@]}"; do
  dimension=${wanted%%:*}
  if [ "$wanted" != "$dimension" ]; then
    sizes_of "$dimension" >/dev/null
    IFS=, read -r -a sizes <<<"${wanted#*:}"
  else
    read -r -a sizes <<<"$(sizes_of "$dimension")"
  fi
  scenes=()
  for n in "${sizes[@]}"; do
    mkdir -p "$work/$dimension-$n"
    make_scene "$dimension" "$n" "$work/$dimension-$n/scene.json"
    scenes+=("$work/$dimension-$n/scene.json")
  done
  : >"$work/results"
  if [ "$dimension" = character ]; then
    measure "$dimension" "${scenes[@]}"   # side by side: every size in each round
  else
    for s in "${scenes[@]}"; do measure "$dimension" "$s"; done
  fi
  echo "== $dimension"
  for b in "${shown[@]}"; do
    [ ${#shown[@]} -gt 1 ] && echo "-- $b"
    previous=""
    for i in "${!sizes[@]}"; do
      s=${scenes[$i]}
      read -r wall cpu peak < <(awk -v b="$b" -v s="$s" '$2 == b && $3 == s { print $4, $5, $6 }' "$work/results")
      file=$(du -m "$s" | cut -f1)
      growth=""
      if [ -n "$previous" ]; then
        read -r pwall pcpu ppeak <<<"$previous"
        growth=$(awk -v w="$wall" -v c="$cpu" -v m="$peak" -v pw="$pwall" -v pc="$pcpu" -v pm="$ppeak" \
          'BEGIN { printf "growth: wall %.2fx  cpu %.2fx  peak %.2fx", (pw > 0 ? w / pw : 0), (pc > 0 ? c / pc : 0), m / pm }')
      fi
      printf '%-10s %7s  scene %4s MB  wall %7.2f s  cpu %7.2f s  peak %7.1f MiB  %s\n' \
        "$dimension" "${sizes[$i]}" "$file" "$wall" "$cpu" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$growth"
      previous="$wall $cpu $peak"
    done
    if [ "$dimension" = character ] && [ ${#sizes[@]} -ge 3 ]; then
      first=$(awk -v b="$b" -v s="${scenes[0]}" '$2 == b && $3 == s { print $4 }' "$work/results")
      last=$(awk -v b="$b" -v s="${scenes[2]}" '$2 == b && $3 == s { print $4 }' "$work/results")
      awk -v a="$last" -v b="$first" 'BEGIN { printf "character: %s joints take %.2fx the wall time of %s joints\n", "200", a / b, "50" }'
    fi
  done
  rm -rf "$work"/"$dimension"-*
done
