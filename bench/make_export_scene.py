#!/usr/bin/env python3
"""Writes a scene file for the export benchmark: MESHES grid meshes of TRIANGLES triangles in all,
with MATERIALS lambert materials, each mesh split between two of them.

    python3 bench/make_export_scene.py OUTPUT.json [TRIANGLES [MESHES [MATERIALS]]]
"""

import json
import math
import sys


def grid_mesh(quads_x, quads_y, phase):
    points, uvs = [], []
    for j in range(quads_y + 1):
        for i in range(quads_x + 1):
            x, z = i / quads_x * 100.0, j / quads_y * 100.0
            points.append([round(x, 4), round(5.0 * math.sin(x * 0.1 + phase) * math.cos(z * 0.1), 4), round(z, 4)])
            uvs.append([round(i / quads_x, 5), round(j / quads_y, 5)])
    counts, connects = [], []
    row = quads_x + 1
    for j in range(quads_y):
        for i in range(quads_x):
            a = j * row + i
            counts.append(4)
            connects.extend([a, a + row, a + row + 1, a + 1])
    return {"points": points, "faceCounts": counts, "faceConnects": connects, "uvs": uvs, "uvIds": list(connects)}


def main():
    out = sys.argv[1]
    triangles = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    meshes = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    materials = int(sys.argv[4]) if len(sys.argv) > 4 else 20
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
        geometry = grid_mesh(side, quads // side, k * 0.3)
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
