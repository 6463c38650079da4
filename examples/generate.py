#!/usr/bin/env python3
"""Writes the example scene files and their texture images.

    python3 examples/generate.py

Makes examples/prop.json (a crate, a barrel, a lamp and a label with several materials and file
textures), examples/avatar.json (a humanoid with a joint hierarchy, a skin cluster, face blend
shapes and keyed animation) and the PNG images in examples/textures/. The output is the same on
every run, so the files in the repository are what this script makes.
"""

import json
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- Images ------------------------------------------------------------------------------------

def write_png(path, width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def clamp(v):
    return max(0, min(255, int(v)))


def make_textures():
    folder = os.path.join(HERE, "textures")
    os.makedirs(folder, exist_ok=True)
    size = 32

    def wood(x, y):
        ring = 0.5 + 0.5 * math.sin(x * 0.9 + 2.0 * math.sin(y * 0.2))
        return (clamp(120 + 60 * ring), clamp(70 + 35 * ring), clamp(30 + 15 * ring))

    def paint(x, y):
        stripe = (y // 8) % 2
        return (200, 40, 40) if stripe else (230, 200, 60)

    def normal(x, y):
        # Gentle bumps, stored as a tangent-space normal map.
        nx = 0.3 * math.sin(x * math.pi / 8)
        ny = 0.3 * math.sin(y * math.pi / 8)
        nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
        return (clamp(128 + 127 * nx), clamp(128 + 127 * ny), clamp(128 + 127 * nz))

    def label(x, y):
        return (240, 240, 240) if (x // 4 + y // 4) % 2 else (20, 60, 160)

    def skin(x, y):
        return (clamp(230 - (x + y) % 5), clamp(190 - (x * y) % 7), clamp(160 - y % 3))

    def cloth(x, y):
        weave = (x % 4 < 2) != (y % 4 < 2)
        return (40, 70, 140) if weave else (60, 90, 170)

    def face(x, y):
        # Two eyes and a mouth on skin.
        eye = (abs(x - 10) < 3 or abs(x - 21) < 3) and abs(y - 11) < 2
        mouth = 9 < x < 22 and abs(y - 23) < 1.5
        if eye:
            return (30, 30, 40)
        if mouth:
            return (170, 60, 70)
        return skin(x, y)

    for name, pixel in [("wood", wood), ("paint", paint), ("normal", normal), ("label", label),
                        ("skin", skin), ("cloth", cloth), ("face", face)]:
        write_png(os.path.join(folder, name + ".png"), size, size, pixel)


# ---- Geometry ----------------------------------------------------------------------------------

def box(lo, hi):
    """A box between two corners: 8 points, 6 quads with outward normals and a UV square each."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    points = [[x0, y0, z0], [x1, y0, z0], [x1, y1, z0], [x0, y1, z0],
              [x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1]]
    faces = [([4, 5, 6, 7], [0, 0, 1]), ([1, 0, 3, 2], [0, 0, -1]), ([5, 1, 2, 6], [1, 0, 0]),
             ([0, 4, 7, 3], [-1, 0, 0]), ([7, 6, 2, 3], [0, 1, 0]), ([0, 1, 5, 4], [0, -1, 0])]
    return points, faces


class MeshBuilder:
    def __init__(self):
        self.points, self.counts, self.connects = [], [], []
        self.normals, self.normal_ids = [], []
        self.uvs, self.uv_ids = [[0, 0], [1, 0], [1, 1], [0, 1]], []

    def add_box(self, lo, hi):
        first = len(self.points)
        points, faces = box(lo, hi)
        self.points.extend(points)
        first_face = len(self.counts)
        for corners, normal in faces:
            self.counts.append(4)
            self.connects.extend(first + c for c in corners)
            self.normal_ids.extend([len(self.normals)] * 4)
            self.normals.append(normal)
            self.uv_ids.extend([0, 1, 2, 3])
        return first, list(range(first_face, first_face + 6))

    def geometry(self):
        return {"points": self.points, "faceCounts": self.counts, "faceConnects": self.connects,
                "normals": self.normals, "normalIds": self.normal_ids, "uvs": self.uvs, "uvIds": self.uv_ids}


def grid(x0, x1, y0, y1, z, nx, ny):
    """A flat grid of quads facing +z with UVs over the whole grid."""
    points, uvs = [], []
    for j in range(ny + 1):
        for i in range(nx + 1):
            points.append([round(x0 + (x1 - x0) * i / nx, 4), round(y0 + (y1 - y0) * j / ny, 4), z])
            uvs.append([round(i / nx, 4), round(j / ny, 4)])
    counts, connects = [], []
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            counts.append(4)
            connects.extend([a, a + 1, a + nx + 2, a + nx + 1])
    return {"points": points, "faceCounts": counts, "faceConnects": connects, "uvs": uvs, "uvIds": list(connects)}


def cylinder(radius, height, sides):
    """An upright cylinder: side quads first, then the two caps as polygons."""
    points, uvs = [], []
    for ring_y in (0.0, height):
        for s in range(sides):
            a = 2 * math.pi * s / sides
            points.append([round(radius * math.cos(a), 4), ring_y, round(-radius * math.sin(a), 4)])
    for ring_v in (0.0, 1.0):
        for s in range(sides + 1):
            uvs.append([round(s / sides, 4), ring_v])
    counts, connects, uv_ids = [], [], []
    for s in range(sides):
        t = (s + 1) % sides
        counts.append(4)
        connects.extend([s, t, sides + t, sides + s])
        uv_ids.extend([s, s + 1, sides + 1 + s + 1, sides + 1 + s])
    # Caps: no UVs on their corners.
    counts.append(sides)
    connects.extend(reversed(range(sides)))
    uv_ids.extend([-1] * sides)
    counts.append(sides)
    connects.extend(range(sides, 2 * sides))
    uv_ids.extend([-1] * sides)
    return {"points": points, "faceCounts": counts, "faceConnects": connects, "uvs": uvs, "uvIds": uv_ids}


def octahedron(r):
    points = [[r, 0, 0], [-r, 0, 0], [0, r, 0], [0, -r, 0], [0, 0, r], [0, 0, -r]]
    tris = [[0, 2, 4], [4, 2, 1], [1, 2, 5], [5, 2, 0], [4, 3, 0], [1, 3, 4], [5, 3, 1], [0, 3, 5]]
    return {"points": points, "faceCounts": [3] * 8, "faceConnects": [i for t in tris for i in t]}


# ---- Scene pieces ------------------------------------------------------------------------------

def shading_group(nodes, connections, name, shader):
    nodes.append({"name": name, "type": "shadingEngine"})
    connections.append([shader + ".outColor", name + ".surfaceShader"])


def file_texture(nodes, name, image, **attributes):
    attrs = {"fileTextureName": "textures/" + image}
    attrs.update(attributes)
    nodes.append({"name": name, "type": "file", "attributes": attrs})


def is_flat(value):
    """Numbers, strings and lists of them: written on one line."""
    if isinstance(value, list):
        return all(not isinstance(v, (list, dict)) or (isinstance(v, list) and is_flat(v)) for v in value)
    return not isinstance(value, dict)


def to_json(value, indent=0):
    """Objects one key a line; lists of plain values (or of short lists) on one line."""
    pad = "  " * (indent + 1)
    if isinstance(value, dict):
        items = [pad + json.dumps(k) + ": " + to_json(v, indent + 1) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + "  " * indent + "}" if items else "{}"
    if isinstance(value, list) and not is_flat(value):
        items = [pad + to_json(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + "  " * indent + "]"
    return json.dumps(value, separators=(", ", ": "))


def write_scene(name, scene):
    with open(os.path.join(HERE, name), "w") as f:
        f.write(to_json(scene) + "\n")


def make_prop():
    nodes, connections, assignments = [], [], []
    nodes.append({"name": "prop", "type": "transform"})

    # A wooden crate with metal top and bottom: two materials on one mesh.
    nodes.append({"name": "crate", "type": "transform", "parent": "prop", "attributes": {"translate": [0, 25, 0]}})
    crate = MeshBuilder()
    crate.add_box([-25, -25, -25], [25, 25, 25])
    nodes.append({"name": "crateShape", "type": "mesh", "parent": "crate", "geometry": crate.geometry()})
    nodes.append({"name": "wood", "type": "lambert", "attributes": {"diffuse": 0.9}})
    file_texture(nodes, "woodFile", "wood.png")
    connections.append(["woodFile.outColor", "wood.color"])
    nodes.append({"name": "metal", "type": "phong",
                  "attributes": {"color": [0.55, 0.56, 0.6], "specularColor": [0.9, 0.9, 0.9], "cosinePower": 40}})
    shading_group(nodes, connections, "woodSG", "wood")
    shading_group(nodes, connections, "metalSG", "metal")
    assignments.append({"mesh": "crateShape", "shadingGroup": "woodSG", "faces": [0, 1, 2, 3]})
    assignments.append({"mesh": "crateShape", "shadingGroup": "metalSG", "faces": [4, 5]})

    # A painted barrel with a normal map, and blinn-shaded caps.
    nodes.append({"name": "barrel", "type": "transform", "parent": "prop",
                  "attributes": {"translate": [80, 0, 0], "rotate": [0, 0.4, 0]}})
    nodes.append({"name": "barrelShape", "type": "mesh", "parent": "barrel", "geometry": cylinder(20, 60, 12)})
    nodes.append({"name": "paint", "type": "standardSurface",
                  "attributes": {"base": 1.0, "metalness": 0.1, "specularRoughness": 0.45}})
    file_texture(nodes, "paintFile", "paint.png")
    file_texture(nodes, "normalFile", "normal.png")
    nodes.append({"name": "paintBump", "type": "bump2d", "attributes": {"bumpInterp": 1}})
    connections.append(["paintFile.outColor", "paint.baseColor"])
    connections.append(["normalFile.outAlpha", "paintBump.bumpValue"])
    connections.append(["paintBump.outNormal", "paint.normalCamera"])
    nodes.append({"name": "rim", "type": "blinn", "attributes": {"color": [0.2, 0.2, 0.22], "eccentricity": 0.2}})
    shading_group(nodes, connections, "paintSG", "paint")
    shading_group(nodes, connections, "rimSG", "rim")
    assignments.append({"mesh": "barrelShape", "shadingGroup": "paintSG", "faces": list(range(12))})
    assignments.append({"mesh": "barrelShape", "shadingGroup": "rimSG", "faces": [12, 13]})

    # A glass lamp on the crate.
    nodes.append({"name": "lamp", "type": "transform", "parent": "crate", "attributes": {"translate": [0, 35, 0]}})
    nodes.append({"name": "lampShape", "type": "mesh", "parent": "lamp", "geometry": octahedron(8)})
    nodes.append({"name": "glass", "type": "phongE",
                  "attributes": {"color": [0.8, 0.9, 1.0], "transparency": [0.4, 0.4, 0.4], "roughness": 0.3}})
    shading_group(nodes, connections, "glassSG", "glass")
    assignments.append({"mesh": "lampShape", "shadingGroup": "glassSG"})

    # A label on the crate's front, with nearest filtering and clamped U.
    nodes.append({"name": "label", "type": "transform", "parent": "crate", "attributes": {"translate": [0, 0, 25.2]}})
    nodes.append({"name": "labelShape", "type": "mesh", "parent": "label", "geometry": grid(-15, 15, -10, 10, 0, 1, 1)})
    nodes.append({"name": "labelMaterial", "type": "lambert"})
    file_texture(nodes, "labelFile", "label.png", filter=0, wrapU=False)
    connections.append(["labelFile.outColor", "labelMaterial.color"])
    shading_group(nodes, connections, "labelSG", "labelMaterial")
    assignments.append({"mesh": "labelShape", "shadingGroup": "labelSG"})

    write_scene("prop.json", {
        "format": "tarnwick-scene", "version": 1, "unit": "cm",
        "nodes": nodes, "connections": connections, "shadingAssignments": assignments,
        "selection": ["barrel"],
    })


# Joint name, parent, translation relative to the parent (cm).
AVATAR_JOINTS = [
    ("Hips", None, (0, 90, 0)),
    ("Spine", "Hips", (0, 10, 0)),
    ("Chest", "Spine", (0, 15, 0)),
    ("Neck", "Chest", (0, 20, 0)),
    ("Head", "Neck", (0, 10, 0)),
]
for side, sign in (("Left", 1), ("Right", -1)):
    AVATAR_JOINTS += [
        (side + "Shoulder", "Chest", (sign * 5, 15, 0)),
        (side + "UpperArm", side + "Shoulder", (sign * 10, 0, 0)),
        (side + "LowerArm", side + "UpperArm", (sign * 25, 0, 0)),
        (side + "Hand", side + "LowerArm", (sign * 25, 0, 0)),
        (side + "UpperLeg", "Hips", (sign * 9, -5, 0)),
        (side + "LowerLeg", side + "UpperLeg", (0, -40, 0)),
        (side + "Foot", side + "LowerLeg", (0, -40, 0)),
        (side + "Toes", side + "Foot", (0, -5, 10)),
    ]


def make_avatar():
    nodes, connections, assignments = [], [], []
    names = [j[0] for j in AVATAR_JOINTS]
    for name, parent, t in AVATAR_JOINTS:
        entry = {"name": name, "type": "joint", "attributes": {"translate": list(t)}}
        if parent:
            entry["parent"] = parent
        nodes.append(entry)

    # The body: one box per bone, each vertex bound to its bone; the boxes of the lower limbs
    # share their upper vertices half with the bone above, so that elbows and knees bend softly.
    body = MeshBuilder()
    weights = []
    skin_faces, cloth_faces = [], []

    def segment(lo, hi, bone, material, soft_with=None, soft_top=True):
        first, faces = body.add_box(lo, hi)
        (skin_faces if material == "skin" else cloth_faces).extend(faces)
        for k in range(8):
            row = [0.0] * len(names)
            corner_top = k in (2, 3, 6, 7)  # the y-max corners of the box
            near = corner_top if soft_top else not corner_top
            if soft_with and near:
                row[names.index(bone)] = 0.5
                row[names.index(soft_with)] = 0.5
            else:
                row[names.index(bone)] = 1.0
            weights.append(row)

    segment([-12, 88, -7], [12, 100, 7], "Hips", "cloth")
    segment([-11, 100, -7], [11, 115, 7], "Spine", "cloth", "Hips", soft_top=False)
    segment([-14, 115, -8], [14, 135, 8], "Chest", "cloth")
    segment([-4, 135, -4], [4, 143, 4], "Neck", "skin")
    segment([-9, 143, -9], [9, 163, 9], "Head", "skin")
    for side, sign in (("Left", 1), ("Right", -1)):
        def xs(a, b):
            return sorted((sign * a, sign * b))
        x = xs(15, 40)
        segment([x[0], 126, -4], [x[1], 134, 4], side + "UpperArm", "cloth")
        x = xs(40, 65)
        segment([x[0], 126.5, -3.5], [x[1], 133.5, 3.5], side + "LowerArm", "skin")
        x = xs(65, 75)
        segment([x[0], 127, -3], [x[1], 133, 3], side + "Hand", "skin")
        x = xs(4, 14)
        segment([x[0], 45, -5], [x[1], 85, 5], side + "UpperLeg", "cloth")
        segment([x[0] + 0.5, 5, -4.5], [x[1] - 0.5, 45, 4.5], side + "LowerLeg", "skin", side + "UpperLeg")
        segment([x[0], 0, -4], [x[1], 5, 14], side + "Foot", "cloth")

    nodes.append({"name": "Body", "type": "transform"})
    nodes.append({"name": "BodyShape", "type": "mesh", "parent": "Body", "geometry": body.geometry()})

    # The face: a grid in front of the head with its blend-shape targets, kept as intermediate
    # shapes under a hidden group, as a rig keeps its sculpted targets.
    face = grid(-8, 8, 145, 161, 9.2, 8, 8)
    nodes.append({"name": "Face", "type": "transform"})
    nodes.append({"name": "FaceShape", "type": "mesh", "parent": "Face", "geometry": face})
    nodes.append({"name": "FaceTargets", "type": "transform", "attributes": {"visibility": False}})

    def target(name, move):
        geometry = json.loads(json.dumps(face))
        for p in geometry["points"]:
            p[0], p[1], p[2] = move(p[0], p[1], p[2])
        nodes.append({"name": name, "type": "transform", "parent": "FaceTargets"})
        nodes.append({"name": name + "Shape", "type": "mesh", "parent": name, "geometry": geometry,
                      "attributes": {"intermediateObject": True}})
        return name + "Shape"

    smile = target("Face_Smile", lambda x, y, z: (x, y + (1.5 * abs(x) / 8 if y < 150 else 0), z))
    blink = target("Face_Blink", lambda x, y, z: (x, y - (1.5 if 154 <= y <= 158 else 0), z))
    mouth_a = target("Face_A", lambda x, y, z: (x, y - (2.0 if y <= 147 else 0), z + (0.5 if y <= 147 else 0)))
    mouth_a_half = target("Face_A_half", lambda x, y, z: (x, y - (1.0 if y <= 147 else 0), z))

    # Materials: skin and cloth on the body, the face texture on the face.
    nodes.append({"name": "Skin", "type": "lambert", "attributes": {"diffuse": 1.0}})
    file_texture(nodes, "SkinFile", "skin.png")
    connections.append(["SkinFile.outColor", "Skin.color"])
    nodes.append({"name": "Cloth", "type": "phong", "attributes": {"cosinePower": 10}})
    file_texture(nodes, "ClothFile", "cloth.png")
    connections.append(["ClothFile.outColor", "Cloth.color"])
    nodes.append({"name": "FaceSkin", "type": "lambert"})
    file_texture(nodes, "FaceFile", "face.png")
    connections.append(["FaceFile.outColor", "FaceSkin.color"])
    for shader in ("Skin", "Cloth", "FaceSkin"):
        shading_group(nodes, connections, shader + "SG", shader)
    assignments.append({"mesh": "BodyShape", "shadingGroup": "SkinSG", "faces": skin_faces})
    assignments.append({"mesh": "BodyShape", "shadingGroup": "ClothSG", "faces": cloth_faces})
    assignments.append({"mesh": "FaceShape", "shadingGroup": "FaceSkinSG"})

    skin_clusters = [{"name": "BodySkin", "mesh": "BodyShape", "influences": names, "weights": weights}]
    blend_shapes = [{"name": "FaceBlendShape", "mesh": "FaceShape", "targets": [
        {"shapes": [smile]},
        {"shapes": [blink]},
        {"shapes": [mouth_a_half, mouth_a], "weights": [0.5, 1.0]},
    ]}]

    # One second of animation: a bob of the hips, a waving arm, a stepped head turn and a blink.
    curves = [
        {"name": "Hips_translateY", "drives": "Hips.translateY", "keys": [[0, 90], [0.5, 92], [1, 90]]},
        {"name": "LeftUpperArm_rotateZ", "drives": "LeftUpperArm.rotateZ",
         "keys": [[0, 0], [0.25, 0.6], [0.5, 0.1], [0.75, 0.6], [1, 0]]},
        {"name": "Head_rotateY", "drives": "Head.rotateY", "keys": [[0, 0, "step"], [0.5, 0.3, "step"], [1, 0]]},
        {"name": "FaceBlendShape_Blink", "drives": "FaceBlendShape.weight[1]",
         "keys": [[0, 0], [0.4, 0], [0.5, 1], [0.6, 0], [1, 0]]},
    ]

    write_scene("avatar.json", {
        "format": "tarnwick-scene", "version": 1, "unit": "cm", "currentTime": 0,
        "nodes": nodes, "connections": connections, "shadingAssignments": assignments,
        "skinClusters": skin_clusters, "blendShapes": blend_shapes, "animCurves": curves,
        "selection": ["Body", "Face"],
    })


if __name__ == "__main__":
    import argparse
    argparse.ArgumentParser(description="Writes the example scene files prop.json and avatar.json and their "
                                        "textures into the folder of this script.").parse_args()
    make_textures()
    make_prop()
    make_avatar()
