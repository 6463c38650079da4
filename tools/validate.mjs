// Runs the Khronos glTF validator on each file named on the command line.
// Prints one summary line per file and every error; with --json, the whole report.
// Exit code: 0 when no file has an error, 1 when one has, 2 when a file can't be validated.
import fs from 'node:fs';
import path from 'node:path';
import validator from 'gltf-validator';

const args = process.argv.slice(2);
const json = args.includes('--json');
const files = args.filter((a) => a !== '--json');
if (files.length === 0) {
  console.error('usage: node tools/validate.mjs [--json] FILE.gltf|FILE.glb|FILE.vrm ...');
  process.exit(2);
}

let worst = 0;
for (const file of files) {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (e) {
    console.error(`${file}: cannot read: ${e.message}`);
    worst = 2;
    continue;
  }
  const dir = path.dirname(path.resolve(file));
  try {
    const report = await validator.validateBytes(new Uint8Array(bytes), {
      uri: path.basename(file),
      format: file.endsWith('.gltf') ? 'gltf' : 'glb',
      maxIssues: 1000,
      externalResourceFunction: (uri) =>
        new Promise((resolve, reject) => {
          fs.readFile(path.resolve(dir, decodeURIComponent(uri)), (err, data) =>
            err ? reject(err.toString()) : resolve(new Uint8Array(data)));
        }),
    });
    const issues = report.issues;
    if (json) console.log(JSON.stringify(report, null, 2));
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ${issues.numInfos} infos, ${issues.numHints} hints`);
    for (const m of issues.messages) {
      if (m.severity === 0) console.log(`  error ${m.code} at ${m.pointer ?? m.offset ?? ''}: ${m.message}`);
    }
    if (issues.numErrors > 0 && worst < 1) worst = 1;
  } catch (e) {
    console.error(`${file}: validator failed: ${e}`);
    worst = 2;
  }
}
process.exit(worst);
