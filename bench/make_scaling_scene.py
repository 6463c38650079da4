#!/usr/bin/env python3
"""Writes a scene file that grows along one dimension, for the scaling benchmark (bench/scaling.sh).

    python3 bench/make_scaling_scene.py OUTPUT.json DIMENSION SIZE [VERTICES]

DIMENSION and SIZE:
  meshes     SIZE grid meshes holding 100 000 triangles in all, under one group, 20 materials
  groups     SIZE transform groups in a tree four wide, a one-quad mesh under every leaf group
  materials  SIZE lambert materials, each with a file texture of its own (a PNG written next to
             the scene file), spread over 1 000 small meshes
  joints     a grid of VERTICES vertices (default 40 000) skinned to a tree of SIZE joints, one
             weight row per vertex with a weight for every joint (three of them non-zero)
  curves     SIZE animation curves of 10 keys, nine on each of SIZE / 9 one-quad meshes' transforms
  targets    one grid of 2 601 vertices with SIZE blend-shape targets
  depth      a chain of SIZE transforms, each the parent of the next, a one-quad mesh below the last
  chain      a chain of SIZE joints skinning a grid of VERTICES vertices (default 400), one weight
             row per vertex with a weight for every joint (three of them non-zero)
  facegroups one mesh of SIZE faces with a shading group of its own on every face
  keys       one animated transform whose translateX curve has SIZE keys
"""

import argparse
import math
import os
import struct
import zlib


def grid(quads_x, quads_y, size=100.0, phase=0.0):
    points, uvs, counts, connects = [], [], [], []
    for j in range(quads_y + 1):
        for i in range(quads_x + 1):
            x, z = i / quads_x * size, j / quads_y * size
            points.append([round(x, 4), round(0.05 * size * math.sin(x * 0.1 + phase) * math.cos(z * 0.1), 4), round(z, 4)])
            uvs.append([round(i / quads_x, 5), round(j / quads_y, 5)])
    row = quads_x + 1
    for j in range(quads_y):
        for i in range(quads_x):
            a = j * row + i
            counts.append(4)
            connects.extend([a, a + row, a + row + 1, a + 1])
    return {"points": points, "faceCounts": counts, "faceConnects": connects, "uvs": uvs, "uvIds": list(connects)}


def quad():
    return grid(1, 1, 10.0)


def scene(nodes, **sections):
    document = {"format": "tarnwick-scene", "version": 1, "unit": "m", "nodes": nodes}
    document.update(sections)
    return document


def materials_of(count, textures=None):
    nodes, connections = [], []
    for m in range(count):
        nodes.append({"name": "mat%d" % m, "type": "lambert",
                      "attributes": {"color": [(m * 37 % 100) / 100.0, (m * 61 % 100) / 100.0, (m * 83 % 100) / 100.0]}})
        nodes.append({"name": "mat%dSG" % m, "type": "shadingEngine"})
        connections.append(["mat%d.outColor" % m, "mat%dSG.surfaceShader" % m])
        if textures is not None:
            nodes.append({"name": "tex%d" % m, "type": "file", "attributes": {"fileTextureName": textures[m]}})
            connections.append(["tex%d.outColor" % m, "mat%d.color" % m])
    return nodes, connections


def png(path, seed):
    """A 4 x 4 RGB PNG whose pixels depend on the seed, so that no two textures are alike."""
    rows = b"".join(b"\0" + bytes(((seed * 7 + x * 31 + y * 17 + c * 5) % 256) for x in range(4) for c in range(3))
                    for y in range(4))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def meshes_scene(count):
    quads = max(1, 100000 // count // 2)
    side = int(math.sqrt(quads))
    while quads % side:
        side -= 1
    nodes, connections = materials_of(20)
    nodes.append({"name": "field", "type": "transform"})
    assignments = []
    for k in range(count):
        name = "tile%d" % k
        nodes.append({"name": name, "type": "transform", "parent": "field",
                      "attributes": {"translate": [(k % 100) * 110.0, 0, (k // 100) * 110.0]}})
        geometry = grid(side, quads // side, phase=k * 0.3)
        nodes.append({"name": name + "Shape", "type": "mesh", "parent": name, "geometry": geometry})
        faces = len(geometry["faceCounts"])
        half = max(1, faces // 2)
        assignments.append({"mesh": name + "Shape", "shadingGroup": "mat%dSG" % (k % 20), "faces": list(range(half))})
        if half < faces:
            assignments.append({"mesh": name + "Shape", "shadingGroup": "mat%dSG" % ((k + 1) % 20),
                                "faces": list(range(half, faces))})
    return scene(nodes, connections=connections, shadingAssignments=assignments)


def groups_scene(count):
    nodes, connections = materials_of(1)
    children = {}
    for g in range(count):
        entry = {"name": "group%d" % g, "type": "transform", "attributes": {"translate": [1.0, 0, 0]}}
        if g > 0:
            entry["parent"] = "group%d" % ((g - 1) // 4)
            children[(g - 1) // 4] = True
        nodes.append(entry)
    assignments = []
    for g in range(count):
        if g not in children:
            nodes.append({"name": "piece%d" % g, "type": "mesh", "parent": "group%d" % g, "geometry": quad()})
            assignments.append({"mesh": "piece%d" % g, "shadingGroup": "mat0SG"})
    return scene(nodes, connections=connections, shadingAssignments=assignments)


def materials_scene(count, folder):
    textures = []
    os.makedirs(os.path.join(folder, "textures"), exist_ok=True)
    for m in range(count):
        textures.append("textures/tex%d.png" % m)
        png(os.path.join(folder, textures[-1]), m)
    nodes, connections = materials_of(count, textures)
    nodes.append({"name": "shelf", "type": "transform"})
    assignments = []
    for k in range(1000):
        nodes.append({"name": "box%d" % k, "type": "transform", "parent": "shelf",
                      "attributes": {"translate": [(k % 40) * 12.0, 0, (k // 40) * 12.0]}})
        nodes.append({"name": "box%dShape" % k, "type": "mesh", "parent": "box%d" % k, "geometry": quad()})
        assignments.append({"mesh": "box%dShape" % k, "shadingGroup": "mat%dSG" % (k % count)})
    return scene(nodes, connections=connections, shadingAssignments=assignments)


def joints_scene(count, vertices):
    side = max(1, int(math.sqrt(vertices)) - 1)
    geometry = grid(side, max(1, vertices // (side + 1) - 1))
    points = geometry["points"]
    nodes, connections = materials_of(1)
    nodes.append({"name": "rig", "type": "transform"})
    # A tree two wide: joint j hangs below joint (j - 1) // 2, each a little further along x.
    positions = []
    for j in range(count):
        parent = (j - 1) // 2 if j > 0 else -1
        x = 100.0 * j / count
        entry = {"name": "joint%d" % j, "type": "joint", "parent": "joint%d" % parent if j > 0 else "rig",
                 "attributes": {"translate": [x - (100.0 * parent / count if j > 0 else 0.0), 0, 0]}}
        nodes.append(entry)
        positions.append(x)
    nodes.append({"name": "skin", "type": "transform"})
    nodes.append({"name": "skinShape", "type": "mesh", "parent": "skin", "geometry": geometry})
    weights = []
    zero = [0] * count
    for p in points:
        j = min(count - 1, int(p[0] / 100.0 * count))
        row = list(zero)
        row[j] = 0.6
        row[(j + 1) % count] = 0.3 if count > 1 else 0.4
        if count > 2:
            row[(j + 2) % count] = 0.1
        weights.append(row)
    return scene(nodes, connections=connections,
                 shadingAssignments=[{"mesh": "skinShape", "shadingGroup": "mat0SG"}],
                 skinClusters=[{"name": "skinCluster1", "mesh": "skinShape",
                                "influences": ["joint%d" % j for j in range(count)], "weights": weights}])


def curves_scene(count):
    nodes, connections = materials_of(1)
    nodes.append({"name": "crowd", "type": "transform"})
    channels = ["translateX", "translateY", "translateZ", "rotateX", "rotateY", "rotateZ", "scaleX", "scaleY", "scaleZ"]
    curves, assignments = [], []
    movers = (count + len(channels) - 1) // len(channels)
    made = 0
    for k in range(movers):
        nodes.append({"name": "mover%d" % k, "type": "transform", "parent": "crowd",
                      "attributes": {"translate": [(k % 40) * 12.0, 0, (k // 40) * 12.0]}})
        nodes.append({"name": "mover%dShape" % k, "type": "mesh", "parent": "mover%d" % k, "geometry": quad()})
        assignments.append({"mesh": "mover%dShape" % k, "shadingGroup": "mat0SG"})
        for c, channel in enumerate(channels):
            if made == count:
                break
            base = 1.0 if channel.startswith("scale") else 0.0
            keys = [[t / 24.0, round(base + 0.1 * math.sin(t * 0.5 + k + c), 5)] for t in range(10)]
            curves.append({"name": "mover%d_%s" % (k, channel), "drives": "mover%d.%s" % (k, channel), "keys": keys})
            made += 1
    return scene(nodes, connections=connections, shadingAssignments=assignments, animCurves=curves)


def targets_scene(count):
    base = grid(50, 50)
    nodes, connections = materials_of(1)
    nodes.append({"name": "face", "type": "transform"})
    nodes.append({"name": "faceShape", "type": "mesh", "parent": "face", "geometry": base})
    targets = []
    for t in range(count):
        shape = dict(base)
        shape["points"] = [[p[0], round(p[1] + math.sin(p[0] * 0.05 * (t + 1)) * 2.0, 4), p[2]] for p in base["points"]]
        nodes.append({"name": "face%dShape" % t, "type": "mesh", "parent": "face", "geometry": shape,
                      "attributes": {"intermediateObject": True}})
        targets.append({"shapes": ["face%dShape" % t], "weight": 0.0})
    return scene(nodes, connections=connections, shadingAssignments=[{"mesh": "faceShape", "shadingGroup": "mat0SG"}],
                 blendShapes=[{"name": "faceBlend", "mesh": "faceShape", "targets": targets}])


def depth_scene(count):
    nodes, connections = materials_of(1)
    for d in range(count):
        entry = {"name": "link%d" % d, "type": "transform", "attributes": {"translate": [0, 1.0, 0]}}
        if d > 0:
            entry["parent"] = "link%d" % (d - 1)
        nodes.append(entry)
    nodes.append({"name": "tipShape", "type": "mesh", "parent": "link%d" % (count - 1), "geometry": quad()})
    return scene(nodes, connections=connections, shadingAssignments=[{"mesh": "tipShape", "shadingGroup": "mat0SG"}])


def chain_scene(count, vertices):
    side = max(1, int(math.sqrt(vertices)) - 1)
    geometry = grid(side, max(1, vertices // (side + 1) - 1))
    points = geometry["points"]
    nodes, connections = materials_of(1)
    nodes.append({"name": "rig", "type": "transform"})
    for j in range(count):
        nodes.append({"name": "bone%d" % j, "type": "joint", "parent": "bone%d" % (j - 1) if j > 0 else "rig",
                      "attributes": {"translate": [100.0 / count if j > 0 else 0.0, 0, 0]}})
    nodes.append({"name": "rope", "type": "transform"})
    nodes.append({"name": "ropeShape", "type": "mesh", "parent": "rope", "geometry": geometry})
    weights = []
    zero = [0] * count
    for p in points:
        j = min(count - 1, int(p[0] / 100.0 * count))
        row = list(zero)
        row[j] = 0.6
        row[(j + 1) % count] = 0.3 if count > 1 else 0.4
        if count > 2:
            row[(j + 2) % count] = 0.1
        weights.append(row)
    return scene(nodes, connections=connections,
                 shadingAssignments=[{"mesh": "ropeShape", "shadingGroup": "mat0SG"}],
                 skinClusters=[{"name": "skinCluster1", "mesh": "ropeShape",
                                "influences": ["bone%d" % j for j in range(count)], "weights": weights}])


def facegroups_scene(count):
    side = int(math.sqrt(count))
    while count % side:
        side -= 1
    geometry = grid(side, count // side)
    nodes, connections = materials_of(count)
    nodes.append({"name": "mosaic", "type": "transform"})
    nodes.append({"name": "mosaicShape", "type": "mesh", "parent": "mosaic", "geometry": geometry})
    assignments = [{"mesh": "mosaicShape", "shadingGroup": "mat%dSG" % f, "faces": [f]} for f in range(count)]
    return scene(nodes, connections=connections, shadingAssignments=assignments)


def keys_scene(count):
    nodes, connections = materials_of(1)
    nodes.append({"name": "mover", "type": "transform"})
    nodes.append({"name": "moverShape", "type": "mesh", "parent": "mover", "geometry": quad()})
    keys = [[round(t / 24.0, 6), round(10.0 * math.sin(t * 0.01), 5)] for t in range(count)]
    return scene(nodes, connections=connections, shadingAssignments=[{"mesh": "moverShape", "shadingGroup": "mat0SG"}],
                 animCurves=[{"name": "mover_translateX", "drives": "mover.translateX", "keys": keys}])


def write_json(value, f):
    """json.dump without spaces, written in pieces (a skin's weight rows are hundreds of megabytes as one string)."""
    import json
    if isinstance(value, dict):
        f.write("{")
        for i, (k, v) in enumerate(value.items()):
            f.write(("," if i else "") + json.dumps(k) + ":")
            write_json(v, f)
        f.write("}")
    elif isinstance(value, list) and value and isinstance(value[0], (dict, list)):
        f.write("[")
        for i, v in enumerate(value):
            if i:
                f.write(",")
            write_json(v, f)
        f.write("]")
    else:
        f.write(json.dumps(value, separators=(",", ":")))


def main():
    parser = argparse.ArgumentParser(description="Writes a scene file that grows along one dimension.")
    parser.add_argument("output", metavar="OUTPUT.json")
    parser.add_argument("dimension", choices=["meshes", "groups", "materials", "joints", "curves", "targets", "depth", "chain",
                                                   "facegroups", "keys"])
    parser.add_argument("size", type=int)
    parser.add_argument("vertices", type=int, nargs="?", help="vertices of the skinned grid (joints: 40 000, chain: 400)")
    args = parser.parse_args()
    if args.size < 1:
        parser.error("the size must be at least 1")
    folder = os.path.dirname(os.path.abspath(args.output))
    make = {
        "meshes": lambda: meshes_scene(args.size),
        "groups": lambda: groups_scene(args.size),
        "materials": lambda: materials_scene(args.size, folder),
        "joints": lambda: joints_scene(args.size, args.vertices or 40000),
        "curves": lambda: curves_scene(args.size),
        "targets": lambda: targets_scene(args.size),
        "depth": lambda: depth_scene(args.size),
        "chain": lambda: chain_scene(args.size, args.vertices or 400),
        "facegroups": lambda: facegroups_scene(args.size),
        "keys": lambda: keys_scene(args.size),
    }[args.dimension]
    document = make()
    with open(args.output, "w") as f:
        write_json(document, f)


if __name__ == "__main__":
    main()
