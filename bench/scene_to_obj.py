#!/usr/bin/env python3
"""Writes the meshes of a scene file made by make_export_scene.py as one Wavefront OBJ file (points,
texture coordinates and faces, each mesh moved by its transform's translation), so that other tools
can be timed on the same geometry.

    python3 bench/scene_to_obj.py SCENE.json OUTPUT.obj
"""

import json
import sys


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        sys.exit(0 if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help") else 2)
    with open(sys.argv[1]) as f:
        scene = json.load(f)
    nodes = {n["name"]: n for n in scene["nodes"]}
    out = []
    point_base = uv_base = 1
    for node in scene["nodes"]:
        if node.get("type") != "mesh":
            continue
        offset = nodes.get(node.get("parent"), {}).get("attributes", {}).get("translate", [0, 0, 0])
        g = node["geometry"]
        out.append("o %s\n" % node["name"])
        out.extend("v %g %g %g\n" % (p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]) for p in g["points"])
        out.extend("vt %g %g\n" % (uv[0], uv[1]) for uv in g["uvs"])
        at = 0
        for count in g["faceCounts"]:
            corners = ["%d/%d" % (g["faceConnects"][at + c] + point_base, g["uvIds"][at + c] + uv_base) for c in range(count)]
            out.append("f " + " ".join(corners) + "\n")
            at += count
        point_base += len(g["points"])
        uv_base += len(g["uvs"])
    with open(sys.argv[2], "w") as f:
        f.writelines(out)


if __name__ == "__main__":
    main()
