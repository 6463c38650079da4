// Reads a .gltf with @gltf-transform/core (a second reader besides the validator) and prints what
// it found as one JSON line. Usage: node gltf_transform_summary.mjs TOOLS_DIR FILE
import { createRequire } from 'node:module';
import path from 'node:path';

const [toolsDir, file] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(toolsDir), 'package.json'));
const { NodeIO } = require('@gltf-transform/core');

try {
  const document = await new NodeIO().read(file);
  const root = document.getRoot();
  const primitives = root.listMeshes().flatMap((mesh) => mesh.listPrimitives());
  const summary = {
    nodes: root.listNodes().map((node) => ({
      name: node.getName(),
      translation: node.getTranslation(),
      children: node.listChildren().length,
    })),
    meshes: root.listMeshes().map((mesh) => ({ name: mesh.getName(), weights: mesh.getWeights() })),
    primitives: primitives.map((p) => ({
      vertices: p.getAttribute('POSITION').getCount(),
      indices: p.getIndices().getCount(),
      firstPosition: p.getAttribute('POSITION').getElement(0, []),
      targets: p.listTargets().length,
      material: p.getMaterial() ? p.getMaterial().getName() : null,
      skinned: p.getAttribute('JOINTS_0') !== null,
    })),
    skins: root.listSkins().map((skin) => skin.listJoints().map((joint) => joint.getName())),
    animations: root.listAnimations().map((a) => ({
      name: a.getName(),
      channels: a.listChannels().map((c) => `${c.getTargetNode().getName()}.${c.getTargetPath()}`),
    })),
    materials: root.listMaterials().map((m) => ({
      name: m.getName(),
      baseColorTexture: m.getBaseColorTexture() ? m.getBaseColorTexture().getURI() : null,
      normalTexture: m.getNormalTexture() ? m.getNormalTexture().getURI() : null,
    })),
  };
  console.log(JSON.stringify(summary));
} catch (e) {
  console.error(`cannot read ${file}: ${e.message}`);
  process.exit(2);
}
