// The page: takes pictures, runs pixfold on them in the worker with the
// options chosen, and shows what it found, its messages, the previews of
// what the C64 will show and clash maps beside the source, and downloads.
// The page runs pixfold with -v (what it found is in those lines) and -p
// (the previews); every file pixfold writes is offered for download.
import { zip } from './zip.mjs';

const $ = (selector, root = document) => root.querySelector(selector);
const worker = new Worker('worker.js');
const form = $('#options');
const statusLine = $('#status');
const progress = $('#progress');
const results = $('#results');
const pending = new Map();  // id -> {lines, title, resolve}
let nextId = 1;
const started = performance.now();

// Colour numbers as the C64 names them, drawn in the pepto palette.
const colors = [
  ['black', '#000000'], ['white', '#ffffff'], ['red', '#68372b'], ['cyan', '#70a4b2'],
  ['purple', '#6f3d86'], ['green', '#588d43'], ['blue', '#352879'], ['yellow', '#b8c76f'],
  ['orange', '#6f4f25'], ['brown', '#433900'], ['light red', '#9a6759'], ['dark grey', '#444444'],
  ['grey', '#6c6c6c'], ['light green', '#9ad284'], ['light blue', '#6c5eb5'], ['light grey', '#959595'],
];

const stamp = /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d /;
// Lines of the logger that are not steps of -v: warnings, refusals, failures.
const warning = /^warning:|colors are not exact|had to avoid|can only contain/;
const refusal = /^(processFiles|file .*) failed|amount of colors in char|not possible in char/;

function setState(state) {
  document.body.dataset.state = state;
}
setState('starting');

worker.onmessage = (e) => {
  const m = e.data;
  if (m.type === 'ready') {
    window.pixfoldReadyMs = performance.now() - started;
    statusLine.textContent = 'Ready: drop or pick pictures.';
    setState('ready');
    return;
  }
  const job = pending.get(m.id);
  if (m.type === 'line') {
    job.lines.push(m);
    statusLine.textContent = `${job.title}: ${m.text.replace(stamp, '')}`;
  } else if (m.type === 'done') {
    pending.delete(m.id);
    job.resolve(m);
  }
};

function commandLine() {
  const f = new FormData(form);
  const args = ['-v', '-p'];
  if (f.get('mode')) args.push('-m', f.get('mode'));
  if (f.get('format') !== 'prg') args.push('-f', f.get('format'));
  const bpc = String(f.get('bpc') || '').replace(/\s+/g, '');
  if (bpc) args.push('-bpc', bpc);
  for (const [name, flag] of [['display', '-d'], ['cc', '-cc'], ['strict', '-s'], ['play', '-a']]) {
    if (f.get(name)) args.push(flag);
  }
  return args;
}

// Names as pixfold will see them: the last part only, each once, and
// none that reads as an option.
function uniqueNames(files) {
  const seen = new Set();
  return files.map((file) => {
    let name = file.name.replace(/^.*[\\/]/, '') || 'picture';
    for (let k = 2; seen.has(name); k++) name = name.replace(/(-\d+)?(\.[^.]*)?$/, `-${k}$2`);
    seen.add(name);
    return name.startsWith('-') ? './' + name : name;
  });
}

async function run(files, args, position) {
  const id = nextId++;
  const names = uniqueNames(files);
  const card = $('#result').content.firstElementChild.cloneNode(true);
  card.dataset.id = id;
  $('h2', card).textContent = names.join(', ');
  $('.command', card).textContent = ['pixfold', ...args, ...names].join(' ');
  results.prepend(card);
  const buffers = await Promise.all(files.map((f) => f.arrayBuffer()));
  const job = { lines: [], title: names.join(', ') + position };
  const done = await new Promise((resolve) => {
    job.resolve = resolve;
    pending.set(id, job);
    worker.postMessage({ id, args, files: names.map((name, i) => ({ name, bytes: buffers[i] })) }, buffers);
  });
  show(card, files, names, job, done);
}

function swatch(number) {
  const [name, rgb] = colors[number] || ['?', 'transparent'];
  const s = document.createElement('span');
  s.className = 'swatch';
  s.style.background = rgb;
  const wrap = document.createElement('span');
  wrap.append(s, `${number} (${name})`);
  return wrap;
}

function found(card, lines) {
  const texts = lines.map((l) => l.text.replace(stamp, ''));
  const all = (re) => [...new Set(texts.map((t) => t.match(re)).filter(Boolean).map((m) => m[1]))];
  const rows = [
    ['Palette', all(/palette found: (.+) distance: /)],
    ['Mode', all(/(?:has graphics mode|graphics mode found): (.+)$/)],
    ['Border', all(/findBorderColor found: {?(\d+)/).map((n) => swatch(Number(n)))],
    ['Background', all(/found background color (\d+)/).map((n) => swatch(Number(n)))],
  ];
  const dl = $('.found', card);
  for (const [label, values] of rows) {
    if (!values.length) continue;
    const dt = document.createElement('dt');
    dt.textContent = label;
    const dd = document.createElement('dd');
    values.forEach((v, i) => dd.append(i ? ', ' : '', v));
    dl.append(dt, dd);
  }
  const list = $('.messages', card);
  for (const text of texts) {
    const kind = warning.test(text) ? 'warning' : refusal.test(text) ? 'error' : null;
    if (!kind) continue;
    const li = document.createElement('li');
    li.className = kind;
    li.textContent = text;
    list.append(li);
  }
}

// Side by side at one scale, with square pixels: each picture's share of
// the row follows its width in C64 pixels (the clash and lost-pixel maps
// are drawn four times as large), at most three screen pixels to one.
function picture(caption, url, alt, factor = 1) {
  const figure = document.createElement('figure');
  const img = document.createElement('img');
  img.alt = alt;
  img.onload = () => {
    const width = img.naturalWidth / factor;
    figure.style.flex = `${width} 1 0`;
    figure.style.maxWidth = `${width * 3}px`;
  };
  img.src = url;
  const cap = document.createElement('figcaption');
  cap.textContent = caption;
  figure.append(img, cap);
  return figure;
}

function download(name, bytes) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  a.download = name;
  a.textContent = `${name} (${bytes.length} bytes)`;
  return a;
}

function show(card, files, names, job, done) {
  card.dataset.status = done.status;
  card.dataset.ms = done.ms.toFixed(1);
  if (done.status !== 0) card.classList.add('failed');
  found(card, job.lines);
  // Standard output and error, in the order written, each line marked.
  $('.log pre', card).append(...job.lines.map((l) => {
    const span = document.createElement('span');
    span.className = l.stream;
    span.textContent = l.text + '\n';
    return span;
  }));

  const pics = $('.pictures', card);
  const imageOf = (name) => URL.createObjectURL(new Blob([done.outputs.find((o) => o.name === name).bytes],
    { type: name.endsWith('.gif') ? 'image/gif' : 'image/png' }));
  pics.append(picture(`source: ${names[0]}`, URL.createObjectURL(files[0]), 'the source picture'));
  for (const o of done.outputs) {
    if (/\.preview\.(png|gif)$/.test(o.name)) pics.append(picture(`on the C64: ${o.name}`, imageOf(o.name), 'what the C64 will show'));
    if (/\.clashes\.png$/.test(o.name)) pics.append(picture(`clash map: ${o.name}`, imageOf(o.name), 'the cells at fault', 4));
    if (/\.lost\.png$/.test(o.name)) pics.append(picture(`lost pixels: ${o.name}`, imageOf(o.name), 'the pixels that will not show', 4));
  }

  const links = $('.downloads', card);
  for (const o of done.outputs) links.append(download(o.name, o.bytes));
  if (done.outputs.length > 1) {
    const base = names[0].replace(/\.[^.]*$/, '');
    const all = download(`${base}.zip`, zip(done.outputs));
    all.classList.add('zip');
    all.textContent = `all as ${base}.zip`;
    links.append(all);
  }
  if (!done.outputs.length) links.textContent = 'nothing written';
  card.dataset.done = 'true';
}

async function convert(fileList) {
  const files = [...fileList];
  if (!files.length) return;
  const args = commandLine();
  const jobs = new FormData(form).get('animation') && files.length > 1 ? [files] : files.map((f) => [f]);
  setState('busy');
  progress.hidden = false;
  progress.max = jobs.length;
  for (let i = 0; i < jobs.length; i++) {
    // One picture: a bar that only moves, beside the steps on the status line.
    if (jobs.length > 1) progress.value = i; else progress.removeAttribute('value');
    await run(jobs[i], args, jobs.length > 1 ? ` (${i + 1} of ${jobs.length})` : '');
  }
  progress.hidden = true;
  statusLine.textContent = `Done: ${jobs.length} conversion${jobs.length > 1 ? 's' : ''}.`;
  setState('ready');
}

// A displayer goes only in front of a prg file.
form.elements.format.addEventListener('change', () => {
  form.elements.display.disabled = form.elements.format.value !== 'prg';
});

const drop = $('#drop');
const input = $('#files');
input.addEventListener('change', () => {
  const files = [...input.files];
  input.value = '';  // picking the same files again converts them again
  convert(files);
});
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  convert(e.dataTransfer.files);
});
