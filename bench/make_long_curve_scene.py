#!/usr/bin/env python3
"""Writes a scene file of one animation curve of KEYS keys on a one-quad mesh's transform, for the
memory benchmark of long curves (bench/long_curve_memory.sh).

    python3 bench/make_long_curve_scene.py OUTPUT.json KEYS
"""

import argparse
import math

from make_scaling_scene import materials_of, quad, scene


def main():
    parser = argparse.ArgumentParser(description="Writes a scene of one animation curve of KEYS keys.")
    parser.add_argument("output", metavar="OUTPUT.json")
    parser.add_argument("keys", type=int)
    args = parser.parse_args()
    if args.keys < 1:
        parser.error("the curve needs at least one key")
    nodes, connections = materials_of(1)
    nodes.append({"name": "mover", "type": "transform"})
    nodes.append({"name": "moverShape", "type": "mesh", "parent": "mover", "geometry": quad()})
    with open(args.output, "w") as f:
        head = scene(nodes, connections=connections,
                     shadingAssignments=[{"mesh": "moverShape", "shadingGroup": "mat0SG"}])
        import json
        text = json.dumps(head, separators=(",", ":"))
        f.write(text[:-1] + ',"animCurves":[{"name":"mover_translateX","drives":"mover.translateX","keys":[')
        # Written key by key: a curve of millions of keys is hundreds of megabytes as one string.
        for t in range(args.keys):
            f.write("%s[%r,%r]" % ("," if t else "", t / 24.0, 10.0 * math.sin(t * 0.05)))
        f.write("]}]}")


if __name__ == "__main__":
    main()
