#!/usr/bin/env python3
"""Writes a scene file for the export benchmark: MESHES grid meshes of TRIANGLES triangles in all,
with MATERIALS lambert materials, each mesh split between two of them.

    python3 bench/make_export_scene.py OUTPUT.json [TRIANGLES [MESHES [MATERIALS]]]
"""

import argparse
import json
import math

from make_scaling_scene import grid  # the wavy grid both benchmarks use


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("%s is not a positive whole number" % text)
    return value


def main():
    parser = argparse.ArgumentParser(
        description="Writes a scene file for the export benchmark: MESHES grid meshes of TRIANGLES "
                    "triangles in all, with MATERIALS lambert materials, each mesh split between two of them.")
    parser.add_argument("output", metavar="OUTPUT.json", help="the scene file to write")
    parser.add_argument("triangles", nargs="?", type=positive, default=1000000, metavar="TRIANGLES", help="triangles in all (default 1000000)")
    parser.add_argument("meshes", nargs="?", type=positive, default=50, metavar="MESHES", help="number of meshes (default 50)")
    parser.add_argument("materials", nargs="?", type=positive, default=20, metavar="MATERIALS", help="number of materials (default 20)")
    args = parser.parse_args()
    out, triangles, meshes, materials = args.output, args.triangles, args.meshes, args.materials
    if triangles < 2 * meshes:
        parser.error("%d triangles cannot make %d meshes of at least two triangles" % (triangles, meshes))
    quads = triangles // meshes // 2
    side = int(math.sqrt(quads))
    while quads % side:
        side -= 1
    nodes, connections, assignments = [], [], []
    for m in range(materials):
        nodes.append({"name": "mat%d" % m, "type": "lambert",
                      "attributes": {"color": [(m * 37 % 100) / 100.0, (m * 61 % 100) / 100.0, (m * 83 % 100) / 100.0]}})
        nodes.append({"name": "mat%dSG" % m, "type": "shadingEngine"})
        connections.append(["mat%d.outColor" % m, "mat%dSG.surfaceShader" % m])
    nodes.append({"name": "field", "type": "transform"})
    for k in range(meshes):
        name = "tile%d" % k
        nodes.append({"name": name, "type": "transform", "parent": "field",
                      "attributes": {"translate": [(k % 10) * 110.0, 0, (k // 10) * 110.0]}})
        geometry = grid(side, quads // side, phase=k * 0.3)
        nodes.append({"name": name + "Shape", "type": "mesh", "parent": name, "geometry": geometry})
        faces = len(geometry["faceCounts"])
        half = faces // 2
        assignments.append({"mesh": name + "Shape", "shadingGroup": "mat%dSG" % (k % materials),
                            "faces": list(range(half))})
        assignments.append({"mesh": name + "Shape", "shadingGroup": "mat%dSG" % ((k + 1) % materials),
                            "faces": list(range(half, faces))})
    scene = {"format": "tarnwick-scene", "version": 1, "unit": "cm", "nodes": nodes,
             "connections": connections, "shadingAssignments": assignments}
    with open(out, "w") as f:
        json.dump(scene, f, separators=(",", ":"))


if __name__ == "__main__":
    main()
