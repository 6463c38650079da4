#!/usr/bin/env bash
# SHA-256 of every file each kind of export writes from the scaling benchmark's scenes (small sizes),
# so that two builds can be shown to write the same bytes:
#   bench/output_hashes.sh BUILD_DIR > a.txt; bench/output_hashes.sh OTHER_BUILD_DIR > b.txt; diff a.txt b.txt
# Kinds: .glb plain, .glb Draco, .vrm (the runner and the module's translator), .gltf plain (folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: bench/output_hashes.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
scenes=("meshes 1000" "groups 1000" "materials 62" "joints 32 4000" "curves 625" "targets 12")
for spec in "${scenes[@]}"; do
  read -r -a args <<<"$spec"
  name="${args[0]}-${args[1]}"
  mkdir -p "$work/$name"
  python3 bench/make_scaling_scene.py "$work/$name/scene.json" "${args[@]}"
  out="$work/$name/out"
  mkdir -p "$out"
  "$build/bin/tarnwick-export-kind" --kind glb --options "output_buffer=0;" "$work/$name/scene.json" "$out/plain.glb" >/dev/null
  "$build/bin/tarnwick-export-kind" --kind glb --options "output_buffer=1;" "$work/$name/scene.json" "$out/draco.glb" >/dev/null
  "$build/bin/tarnwick" "$work/$name/scene.json" "$out/avatar.vrm" >/dev/null 2>&1
  "$build/bin/tarnwick-export-kind" --kind gltf --options "output_buffer=0;" "$work/$name/scene.json" "$out/doc.gltf" >/dev/null
  (cd "$out" && find . -type f | LC_ALL=C sort | xargs sha256sum | sed "s|  \./|  $name/|")
done
