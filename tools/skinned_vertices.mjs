// Reads a .glb or .vrm with three.js's GLTFLoader and writes, as one JSON object, where its
// vertices end up as a renderer places them in the file's own pose:
//   node tools/skinned_vertices.mjs FILE.glb|FILE.vrm [OUT.json]
// For every mesh primitive: the node and mesh names, whether it is skinned, its bones, its
// triangles (vertex indices, three per triangle, in the order a renderer sees them: reversed on a
// mirroring node) and per vertex the stored position, the scene-space position and normal after
// skinning, and the weights by bone name. Numbers that are not finite come out as null.
// Exit code 0 when the file was read, 1 when the reader refused it.
import fs from 'node:fs';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { VRMLoaderPlugin } from '@pixiv/three-vrm';
import { printError } from './three_in_node.mjs';

const file = process.argv[2];
const outFile = process.argv[3];
if (!file) {
  printError('usage: node tools/skinned_vertices.mjs FILE.glb|FILE.vrm [OUT.json]');
  process.exit(2);
}
console.warn = (...args) => printError(...args);

function read(bytes) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const loader = new GLTFLoader();
  if (file.toLowerCase().endsWith('.vrm')) loader.register((parser) => new VRMLoaderPlugin(parser));
  return new Promise((resolve, reject) => loader.parse(buffer, '', resolve, reject));
}

function round(v) {
  return Number.isFinite(v) ? Math.round(v * 1e5) / 1e5 : null;
}

// The glTF mesh's own name: three.js names the object after its node.
function meshName(gltf, object) {
  const association = gltf.parser.associations.get(object);
  const meshes = gltf.parser.json.meshes || [];
  return association && association.meshes !== undefined && meshes[association.meshes]
    ? meshes[association.meshes].name ?? '' : '';
}

// The matrix that takes vertex i of the object to scene space. For a skinned mesh it is what
// three.js's skinning shader applies in its default bind mode, the weighted sum of each bone's
// world matrix times its inverse bind matrix, after the bind matrix; the node's own transform
// takes no part, as glTF asks.
function placement(object, skinIndex, skinWeight, i) {
  if (!object.isSkinnedMesh || !skinIndex || !skinWeight) return object.matrixWorld.clone();
  const sum = new THREE.Matrix4().set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (let k = 0; k < 4; ++k) {
    const w = skinWeight.getComponent(i, k);
    if (w === 0) continue;
    const b = skinIndex.getComponent(i, k);
    const bone = object.skeleton.bones[b];
    const boneMatrix = new THREE.Matrix4().multiplyMatrices(bone.matrixWorld, object.skeleton.boneInverses[b]);
    for (let e = 0; e < 16; ++e) sum.elements[e] += w * boneMatrix.elements[e];
  }
  return sum.multiply(object.bindMatrix);
}

function describe(gltf) {
  const scene = gltf.scene;
  scene.updateMatrixWorld(true);
  const meshes = [];
  scene.traverse((object) => {
    if (!object.isMesh) return;
    const geometry = object.geometry;
    const position = geometry.getAttribute('position');
    const normal = geometry.getAttribute('normal');
    const skinIndex = geometry.getAttribute('skinIndex');
    const skinWeight = geometry.getAttribute('skinWeight');
    const vertices = [];
    for (let i = 0; i < position.count; ++i) {
      const stored = new THREE.Vector3().fromBufferAttribute(position, i);
      const matrix = placement(object, skinIndex, skinWeight, i);
      const placed = stored.clone().applyMatrix4(matrix);
      const vertex = { position: stored.toArray().map(round), placed: placed.toArray().map(round) };
      if (normal) {
        vertex.normal = new THREE.Vector3().fromBufferAttribute(normal, i)
          .applyMatrix3(new THREE.Matrix3().getNormalMatrix(matrix)).normalize().toArray().map(round);
      }
      if (object.isSkinnedMesh && skinIndex && skinWeight) {
        vertex.weights = {};
        for (let k = 0; k < 4; ++k) {
          const w = skinWeight.getComponent(i, k);
          if (w === 0) continue;
          const bone = object.skeleton.bones[skinIndex.getComponent(i, k)];
          const name = bone ? bone.name : `#${skinIndex.getComponent(i, k)}`;
          vertex.weights[name] = round((vertex.weights[name] ?? 0) + w);
        }
      }
      vertices.push(vertex);
    }
    const triangles = [];
    const index = geometry.getIndex();
    const count = index ? index.count : position.count;
    const mirrored = object.matrixWorld.determinant() < 0;
    for (let t = 0; t + 2 < count; t += 3) {
      const corner = (k) => (index ? index.getX(t + k) : t + k);
      triangles.push(mirrored ? [corner(0), corner(2), corner(1)] : [corner(0), corner(1), corner(2)]);
    }
    meshes.push({
      node: object.name,
      mesh: meshName(gltf, object),
      skinned: Boolean(object.isSkinnedMesh),
      bones: object.isSkinnedMesh ? object.skeleton.bones.map((bone) => bone.name) : [],
      triangles,
      vertices,
    });
  });
  return { meshes, vrm: Boolean(gltf.userData.vrm && gltf.userData.vrm.humanoid) };
}

try {
  const report = JSON.stringify(describe(await read(fs.readFileSync(file))));
  if (outFile) fs.writeFileSync(outFile, report);
  else console.log(report);
  process.exit(0);
} catch (error) {
  printError(`${file}: the reader refused the file: ${error && error.message ? error.message : error}`);
  process.exit(1);
}
