// Reads a .glb or .vrm with @gltf-transform/core and compares the bytes of each of its images,
// in document order, with the files given after it:
//   node tools/glb_images.mjs FILE.glb IMAGE0 IMAGE1 ...
// Prints one line per image. Exit code 0 when the image count matches and every image's bytes
// equal its file's, 1 when they differ, 2 when a file can't be read.
import fs from 'node:fs';
import { NodeIO } from '@gltf-transform/core';

const [file, ...sources] = process.argv.slice(2);
if (!file) {
  console.error('usage: node tools/glb_images.mjs FILE.glb [IMAGE ...]');
  process.exit(2);
}

let document;
try {
  document = await new NodeIO().readBinary(new Uint8Array(fs.readFileSync(file)));
} catch (e) {
  console.error(`${file}: cannot read: ${e.message}`);
  process.exit(2);
}

const textures = document.getRoot().listTextures();
let status = 0;
if (textures.length !== sources.length) {
  console.log(`${file}: ${textures.length} images, expected ${sources.length}`);
  status = 1;
}
textures.forEach((texture, i) => {
  const image = texture.getImage();
  if (i >= sources.length) return;
  let expected;
  try {
    expected = fs.readFileSync(sources[i]);
  } catch (e) {
    console.log(`${sources[i]}: cannot read: ${e.message}`);
    status = 2;
    return;
  }
  const same = image && Buffer.compare(Buffer.from(image), expected) === 0;
  console.log(`image ${i} (${texture.getMimeType()}, ${image ? image.byteLength : 0} bytes): ${same ? 'equal' : 'differs'} ${sources[i]}`);
  if (!same && status === 0) status = 1;
});
process.exit(status);
