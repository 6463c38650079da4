// Reads a .glb or .vrm back with two independent glTF readers and writes what they found, as one
// JSON object, to OUT.json (or stdout when no OUT is given; the loaders' own warnings go to stderr):
//   three:   three.js's GLTFLoader (with @pixiv/three-vrm for .vrm files): the skinned meshes with
//            their skeletons' bone names, the meshes' morph-target names, and the animation clips
//            with every track's times and values.
//   vertices: @gltf-transform/core: every primitive's vertices with position, skin joints (as the
//            joint nodes' names) and weights, and per morph target the position displacement.
// Exit code 0 when both readers accepted the file, 1 otherwise. Node.js has no image decoder, so
// texture loads fail; they are counted, not fatal.
import fs from 'node:fs';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { VRMLoaderPlugin } from '@pixiv/three-vrm';
import { NodeIO } from '@gltf-transform/core';
import { textureErrors, printError as originalError } from './three_in_node.mjs';

const file = process.argv[2];
const outFile = process.argv[3];
if (!file) {
  console.error('usage: node tools/check_scene_readback.mjs FILE.glb|FILE.vrm [OUT.json]');
  process.exit(2);
}

console.warn = (...args) => originalError(...args);

function readWithThree(bytes) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const loader = new GLTFLoader();
  if (file.toLowerCase().endsWith('.vrm')) loader.register((parser) => new VRMLoaderPlugin(parser));
  return new Promise((resolve, reject) => loader.parse(buffer, '', resolve, reject));
}

function describeThree(gltf) {
  const skinnedMeshes = [];
  const morphMeshes = [];
  gltf.scene.traverse((object) => {
    if (object.isSkinnedMesh) {
      skinnedMeshes.push({
        name: object.name,
        bound: Boolean(object.skeleton) && object.skeleton.bones.length > 0,
        bones: object.skeleton ? object.skeleton.bones.map((bone) => bone.name) : [],
      });
    }
    if (object.isMesh && object.morphTargetDictionary && Object.keys(object.morphTargetDictionary).length > 0) {
      const names = Object.entries(object.morphTargetDictionary).sort((a, b) => a[1] - b[1]).map((e) => e[0]);
      morphMeshes.push({ name: object.name, targets: names });
    }
  });
  const animations = gltf.animations.map((clip) => ({
    name: clip.name,
    tracks: clip.tracks.map((track) => ({
      name: track.name,
      times: Array.from(track.times),
      values: Array.from(track.values),
    })),
  }));
  const vrm = gltf.userData.vrm;
  return { skinnedMeshes, morphMeshes, animations, vrm: Boolean(vrm && vrm.humanoid) };
}

async function describeVertices(bytes) {
  const document = await new NodeIO().readBinary(new Uint8Array(bytes));
  const root = document.getRoot();
  const meshes = [];
  for (const node of root.listNodes()) {
    const mesh = node.getMesh();
    if (!mesh) continue;
    const skin = node.getSkin();
    const jointNames = skin ? skin.listJoints().map((joint) => joint.getName()) : [];
    const primitives = mesh.listPrimitives().map((primitive) => {
      const position = primitive.getAttribute('POSITION');
      const joints = primitive.getAttribute('JOINTS_0');
      const weights = primitive.getAttribute('WEIGHTS_0');
      const vertices = [];
      for (let i = 0; i < position.getCount(); ++i) {
        const vertex = { position: position.getElement(i, []) };
        if (joints && weights) {
          const j = joints.getElement(i, []);
          const w = weights.getElement(i, []);
          vertex.weights = {};
          for (let k = 0; k < 4; ++k) {
            if (w[k] === 0) continue;
            const name = jointNames[j[k]] ?? `#${j[k]}`;
            vertex.weights[name] = (vertex.weights[name] ?? 0) + w[k];
          }
        }
        vertex.displacements = primitive.listTargets().map((target) => {
          const delta = target.getAttribute('POSITION');
          return delta ? delta.getElement(i, []) : [0, 0, 0];
        });
        vertices.push(vertex);
      }
      return { vertices };
    });
    meshes.push({ node: node.getName(), mesh: mesh.getName(), skinned: Boolean(skin), primitives });
  }
  return meshes;
}

try {
  const bytes = fs.readFileSync(file);
  const three = describeThree(await readWithThree(bytes));
  const vertices = await describeVertices(bytes);
  const report = JSON.stringify({ three, vertices, textureErrors });
  if (outFile) fs.writeFileSync(outFile, report);
  else console.log(report);
  process.exit(0);
} catch (error) {
  originalError(`${file}: a reader refused the file: ${error && error.message ? error.message : error}`);
  process.exit(1);
}
