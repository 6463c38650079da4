// Opens a .vrm with three.js's GLTFLoader and @pixiv/three-vrm in Node.js and prints what the
// loader reports, as one JSON object on stdout:
//   {"metaVersion": "0", "title": ..., "humanBones": {"hips": 3, ...}, "textureErrors": n,
//    "bonePositions": {"hips": [x, y, z], ...}, "shownBonePositions": {...}}
// humanBones maps each humanoid bone the loader found to its glTF node index, with the bone
// names of the VRM 0.x extension (three-vrm renames the thumb bones to the 1.0 names; they are
// mapped back). bonePositions places each of those bones in the file's own scene;
// shownBonePositions where an application shows it, after three-vrm's VRMUtils.rotateVRM0 (which
// turns a VRM 0.x avatar half about Y so that it faces +Z, the viewer). Exit code 0 when the loader accepted the file and found a humanoid, 1 otherwise.
// Node.js has no image decoder, so texture loads fail; they are counted, not fatal.
import fs from 'node:fs';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { VRMLoaderPlugin, VRMUtils } from '@pixiv/three-vrm';
import { textureErrors, printError as originalError } from './three_in_node.mjs';

const file = process.argv[2];
if (!file) {
  console.error('usage: node tools/vrm_humanoid.mjs FILE.vrm');
  process.exit(2);
}

// three-vrm's renaming of VRM 0.x thumb bones, reversed.
const toVrm0 = {
  leftThumbMetacarpal: 'leftThumbProximal',
  leftThumbProximal: 'leftThumbIntermediate',
  rightThumbMetacarpal: 'rightThumbProximal',
  rightThumbProximal: 'rightThumbIntermediate',
};

const bytes = fs.readFileSync(file);
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const loader = new GLTFLoader();
loader.register((parser) => new VRMLoaderPlugin(parser));

loader.parse(
  buffer,
  '',
  (gltf) => {
    const vrm = gltf.userData.vrm;
    if (!vrm || !vrm.humanoid) {
      originalError(`${file}: the loader found no VRM humanoid`);
      process.exit(1);
    }
    const humanBones = {};
    for (const [name, bone] of Object.entries(vrm.humanoid.rawHumanBones)) {
      if (!bone || !bone.node) continue;
      const association = gltf.parser.associations.get(bone.node);
      humanBones[toVrm0[name] ?? name] = association ? association.nodes : -1;
    }
    const bonePlaces = () => {
      vrm.scene.updateMatrixWorld(true);
      const places = {};
      for (const [name, bone] of Object.entries(vrm.humanoid.rawHumanBones)) {
        if (!bone || !bone.node) continue;
        const p = bone.node.getWorldPosition(bone.node.position.clone());
        places[toVrm0[name] ?? name] = [p.x, p.y, p.z];
      }
      return places;
    };
    const bonePositions = bonePlaces();
    VRMUtils.rotateVRM0(vrm);
    const shownBonePositions = bonePlaces();
    console.log(JSON.stringify({
      metaVersion: vrm.meta ? vrm.meta.metaVersion : null,
      title: vrm.meta ? vrm.meta.title : null,
      humanBones,
      textureErrors,
      bonePositions,
      shownBonePositions,
    }));
    process.exit(0);
  },
  (error) => {
    originalError(`${file}: the loader refused the file: ${error && error.message ? error.message : error}`);
    process.exit(1);
  },
);
