// What three.js's GLTFLoader needs to run in Node.js, for the reader scripts that use it.
// Importing this module sets it up:
// - Node.js has no image decoder, so every texture load fails; those failures are counted in
//   textureErrors instead of printed, and any other console.error goes through as before.
// - GLTFLoader reaches the browser's global object as `self` when it turns embedded images into
//   object URLs; Node.js names it globalThis.
export let textureErrors = 0;

// console.error as it was, for the scripts' own messages.
export const printError = console.error;

console.error = (...args) => {
  if (String(args[0]).includes("Couldn't load texture")) textureErrors++;
  else printError(...args);
};

globalThis.self ??= globalThis;
