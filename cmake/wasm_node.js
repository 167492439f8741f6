// Under Node this emscripten reaches for the .wasm with fetch() and a file
// path, which fails: read it from beside the script instead.
if (typeof process === 'object' && typeof require === 'function') {
  Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
}
