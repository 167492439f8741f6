// Runs pixfold's command line in this worker, one conversion after another
// in one module instance, so the page never waits on it.
//
// In:  {id, files: [{name, bytes}], args: [...]}   the files become the
//      last arguments, in their order, by their names
// Out: {type: 'line', id, stream, text}            each line as written
//      {type: 'done', id, status, ms, outputs: [{name, bytes}]}
//      {type: 'ready', ms}                         once, when the module is up
// Each conversion gets a directory of its own on the in-memory file system:
// its inputs are written there, pixfold runs in it, and every other file
// found there afterwards is an output. The directory goes away after.
importScripts('pixfold-web.js');

let sink = null;
let instance = null;
let serial = 0;

function start() {
  const t0 = performance.now();
  instance = createPixfold({
    noInitialRun: true,
    thisProgram: 'pixfold',
    print: (text) => sink && sink('out', text),
    printErr: (text) => sink && sink('err', text),
  }).then((m) => {
    postMessage({ type: 'ready', ms: performance.now() - t0 });
    return m;
  });
  return instance;
}
start();

function clear(fs, dir) {
  for (const name of fs.readdir(dir)) {
    if (name !== '.' && name !== '..') fs.unlink(dir + '/' + name);
  }
  fs.chdir('/');
  fs.rmdir(dir);
}

async function convert({ id, files, args }) {
  sink = (stream, text) => postMessage({ type: 'line', id, stream, text });
  const m = await instance;
  const dir = '/run' + ++serial;
  m.FS.mkdir(dir);
  m.FS.chdir(dir);
  const inputs = new Set();
  for (const f of files) {
    m.FS.writeFile(f.name, new Uint8Array(f.bytes));
    inputs.add(f.name.replace(/^\.\//, ''));
  }
  const t0 = performance.now();
  let status;
  try {
    status = m.callMain([...args, ...files.map((f) => f.name)]);
  } catch (err) {
    // An abort leaves the instance unusable: the next conversion gets a new one.
    sink('err', 'pixfold stopped: ' + err);
    status = -1;
    start();
  }
  const ms = performance.now() - t0;
  const outputs = [];
  for (const name of m.FS.readdir(dir).sort()) {
    if (name === '.' || name === '..' || inputs.has(name)) continue;
    outputs.push({ name, bytes: m.FS.readFile(dir + '/' + name) });
  }
  clear(m.FS, dir);
  sink = null;
  postMessage({ type: 'done', id, status, ms, outputs }, outputs.map((o) => o.bytes.buffer));
}

// One conversion at a time, in the order asked.
let queue = Promise.resolve();
onmessage = (e) => {
  queue = queue.then(() => convert(e.data));
};
