// Reads a .glb (or a .vrm as the binary glTF it is) with three.js's GLTFLoader, plays all of its
// animations together with an AnimationMixer and writes, as one JSON object, where every vertex
// of every mesh stands in scene space, through its morph targets and its skin, in the file's own
// pose and at each time asked for:
//   node tools/played_vertices.mjs FILE.glb OUT.json [TIME ...]
// {"poses": [{"time": null | seconds, "meshes": [{"node", "uv": [u, v, ...], "placed": [x, y, z, ...]}]}]}
// The first pose is the file's own (no animation applied). Exit code 0 when the file was read,
// 1 when the reader refused it.
import fs from 'node:fs';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { printError } from './three_in_node.mjs';

const [file, outFile, ...timeArgs] = process.argv.slice(2);
if (!file || !outFile) {
  printError('usage: node tools/played_vertices.mjs FILE.glb OUT.json [TIME ...]');
  process.exit(2);
}
console.warn = (...args) => printError(...args);

function read(bytes) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return new Promise((resolve, reject) => new GLTFLoader().parse(buffer, '', resolve, reject));
}

function pose(gltf, time) {
  gltf.scene.updateMatrixWorld(true);
  const meshes = [];
  gltf.scene.traverse((object) => {
    if (!object.isMesh) return;
    const geometry = object.geometry;
    const position = geometry.getAttribute('position');
    const uv = geometry.getAttribute('uv');
    const placed = [];
    const uvs = [];
    const v = new THREE.Vector3();
    for (let i = 0; i < position.count; ++i) {
      object.getVertexPosition(i, v);
      v.applyMatrix4(object.matrixWorld);
      placed.push(v.x, v.y, v.z);
      if (uv) uvs.push(uv.getX(i), uv.getY(i));
    }
    meshes.push({ node: object.name, uv: uvs, placed });
  });
  return { time, meshes };
}

try {
  const gltf = await read(fs.readFileSync(file));
  const poses = [pose(gltf, null)];
  const mixer = new THREE.AnimationMixer(gltf.scene);
  const actions = gltf.animations.map((clip) => {
    const action = mixer.clipAction(clip);
    action.setLoop(THREE.LoopOnce, 1);
    action.clampWhenFinished = true;
    return action;
  });
  for (const t of timeArgs.map(Number)) {
    // A clip that ended at an earlier time is paused there; each time is played from the start.
    for (const action of actions) action.reset().play();
    mixer.setTime(t);
    poses.push(pose(gltf, t));
  }
  fs.writeFileSync(outFile, JSON.stringify({ poses }));
  process.exit(0);
} catch (error) {
  printError(`${file}: the reader refused the file: ${error && error.message ? error.message : error}`);
  process.exit(1);
}
