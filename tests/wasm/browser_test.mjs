// The page in headless Chromium (Debian's /usr/bin/chromium, driven over the
// DevTools protocol by puppeteer-core): for a table of pictures and options
// it converts in the page, reads back every download offered and compares
// it byte for byte, with the exit status and every line written, against
// the native program run on the same files with the same command line. It
// checks that warnings and refusals are shown, that the clash map and the
// previews are on the page, that the zip of an animation holds its files,
// and clicks a download.
//
//   node tests/wasm/browser_test.mjs NATIVE_PIXFOLD WEB_DIR NODE_MODULES [--screenshot PNG] [--figures]
//
// --screenshot writes the page with a preview and a clash map; --figures
// prints the page's start and conversion times. Ends with
// "N passed, N failed".
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, copyFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../../scripts/serve-web.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const [nativeBinary, webDir, nodeModules] = process.argv.slice(2, 5).map((p) => resolve(p));
const screenshot = process.argv.includes('--screenshot') ? resolve(process.argv[process.argv.indexOf('--screenshot') + 1]) : null;
const figures = process.argv.includes('--figures');
const puppeteer = createRequire(join(nodeModules, 'x.js'))('puppeteer-core');

const scratch = mkdtempSync(join(tmpdir(), 'pixfold-browser.'));
const example = (name) => join(root, 'examples', name);

// Drawn pictures: a multicolor picture whose pixel pair breaks (a loss
// warning and a lost-pixel map), one off every palette (a warning, then a
// refusal) and a screenshot with its border, from the drawer of
// scripts/same_output.py, and a large sprite sheet that takes a while.
execFileSync('python3', ['-c', `
import random, sys
sys.path.insert(0, ${JSON.stringify(join(root, 'scripts'))})
import same_output as s
rows = [[0] * 960 for _ in range(200)]
for x, c in ((0, 1), (1, 2), (2, 3), (3, 3)):
    rows[0][x * 3:x * 3 + 3] = s.rgb_of(s.PALETTES["pepto"][c])
s.write_png(${JSON.stringify(join(scratch, 'loss.png'))}, 320, 200, rows)
s.random_picture(random.Random(17), 10, ${JSON.stringify(join(scratch, 'offpalette.png'))})
s.random_picture(random.Random(1), 6, ${JSON.stringify(join(scratch, 'screenshot.png'))})
import shutil
shutil.copy(${JSON.stringify(example('hires.png'))}, ${JSON.stringify(join(scratch, '-v.png'))})
# 6120x5355: 255x255 multicolor sprites in rows of a few patterns.
pal = [bytes(s.rgb_of(s.PALETTES["pepto"][c])) for c in (0, 6, 14, 1)]
patterns = [b"".join(pal[(k * 5 + i * 3) % 4] * 2 for i in range(12)) for k in range(16)]
s.write_png(${JSON.stringify(join(scratch, 'sheet.png'))}, 6120, 5355,
            [b"".join(patterns[(x + y // 3) % 16] for x in range(255)) for y in range(5355)])
`]);

// Each case: the files, the form's settings, and what must show besides
// the native program's output (a file the browser cannot show either is
// `unreadable`). Several files without `animation` are one
// conversion each.
const balls = [0, 1, 2, 3].map((i) => example(`ball${i}.png`));
const cases = [
  { files: [example('koala.png')], form: {}, found: ['pepto', 'koala', '6 (blue)'] },
  { files: [example('hires.png')], form: { display: false, format: 'art' } },
  { files: [example('mccharcolors.png')], form: { cc: true } },
  { files: [example('koala.png'), example('mcsprites.png')], form: { format: 'asm', display: false } },
  { files: [example('hires.png')], form: { format: 'c', display: false } },
  { files: [balls[0], balls[1]], form: { format: 'acme', animation: true } },
  { files: [example('colorsprites.png'), example('scsprites.png')], form: { format: 'raw', display: false } },
  { files: [example('colorsprites.png')], form: { cc: true }, found: ['multicolor sprites, colour per sprite', '0 (black)'] },
  { files: [example('koala.png')], form: { bpc: '0,6,14,3', mode: 'koala' } },
  { files: [example('koala.png')], form: { bpc: '0,6,14,99' }, messages: [['error', 'incorrect color 99']] },
  { files: [example('clash.png')], form: {}, messages: [['error', 'amount of colors in char']], pictures: ['clash map'] },
  { files: [join(scratch, 'loss.png')], form: {}, messages: [['warning', 'will not show as drawn']], pictures: ['lost pixels'] },
  { files: [join(scratch, 'loss.png')], form: { strict: true }, messages: [['error', 'failed']] },
  { files: [join(scratch, 'offpalette.png')], form: {}, messages: [['warning', 'colors are not exact'], ['error', 'failed']] },
  { files: balls, form: { animation: true, play: true }, zip: true },
  { files: [example('spin.gif')], form: { play: true }, zip: true },
  { files: [example('mcsprites.png')], form: { mode: 'hires' } },
  { files: [join(scratch, 'screenshot.png')], form: {}, found: ['Border', 'Background'] },
  { files: [join(scratch, '-v.png')], form: {}, found: ['hires'] },
  { files: [join(root, 'tests', 'fuzz_cases', 'png-cut-short.png')], form: {}, messages: [['error', 'failed']], unreadable: true },
];

// The command line the page runs, from the same settings.
function argsOf(form) {
  const args = ['-v', '-p'];
  if (form.mode) args.push('-m', form.mode);
  if (form.format && form.format !== 'prg') args.push('-f', form.format);
  if (form.bpc) args.push('-bpc', form.bpc);
  if (form.display !== false && (form.format || 'prg') === 'prg') args.push('-d');  // the page offers it for prg only
  if (form.cc) args.push('-cc');
  if (form.strict) args.push('-s');
  if (form.play) args.push('-a');
  return args;
}

const mask = (text) => text.replace(/^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d /gm, 'DATE ')
  .replace(/elapsed: [0-9.]+[a-zµ]*s/g, 'elapsed: TIME');
const linesOf = (text) => mask(text).split('\n').filter((l, i, all) => i < all.length - 1 || l !== '');

function native(files, args) {
  const dir = mkdtempSync(join(scratch, 'native.'));
  for (const f of files) copyFileSync(f, join(dir, basename(f)));
  // The page's module calls itself pixfold, as its usage text says, and
  // names a file that starts with a dash by its path.
  const names = files.map((f) => basename(f)).map((n) => (n.startsWith('-') ? './' + n : n));
  const run = spawnSync(nativeBinary, [...args, ...names], { cwd: dir, encoding: 'utf8', argv0: 'pixfold' });
  const inputs = new Set(files.map((f) => basename(f)));
  const outputs = {};
  for (const name of readdirSync(dir).sort()) {
    if (!inputs.has(name)) outputs[name] = readFileSync(join(dir, name));
  }
  rmSync(dir, { recursive: true });
  return { status: run.status, stdout: linesOf(run.stdout), stderr: linesOf(run.stderr), outputs };
}

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.log(`FAILED: ${what}`);
  }
}

const server = await serve(webDir);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const pageErrors = [];

async function openPage() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 20000 });
  return page;
}

async function setForm(page, form) {
  await page.evaluate((f) => {
    const el = document.querySelector('#options').elements;
    el.mode.value = f.mode || '';
    el.format.value = f.format || 'prg';
    el.bpc.value = f.bpc || '';
    el.display.checked = f.display !== false;
    for (const name of ['cc', 'strict', 'play', 'animation']) el[name].checked = Boolean(f[name]);
    el.format.dispatchEvent(new Event('change'));
  }, form);
}

// Converts files in the page; resolves to the new result cards, oldest first.
async function convert(page, files, form) {
  await setForm(page, form);
  const before = await page.$$eval('.result', (cards) => cards.length);
  const count = form.animation ? 1 : files.length;
  const input = await page.$('#files');
  await input.uploadFile(...files);
  await page.waitForFunction((n) => document.querySelectorAll('.result[data-done]').length === n,
    { timeout: 60000 }, before + count);
  return page.$$eval('.result', (cards, n) => cards.slice(0, n).reverse().map((card) => card.dataset.id), count);
}

// What one result card shows, with every download read back.
function readCard(page, id) {
  return page.evaluate(async (cardId) => {
    const card = document.querySelector(`.result[data-id="${cardId}"]`);
    const bytes = async (a) => {
      const b = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      let s = '';
      for (const x of b) s += String.fromCharCode(x);
      return btoa(s);
    };
    const downloads = [];
    for (const a of card.querySelectorAll('.downloads a')) {
      downloads.push({ name: a.download, zip: a.classList.contains('zip'), b64: await bytes(a) });
    }
    const pics = [...card.querySelectorAll('.pictures figure')].map((f) => ({
      caption: f.querySelector('figcaption').textContent, loaded: f.querySelector('img').naturalWidth > 0,
    }));
    return {
      status: Number(card.dataset.status), ms: Number(card.dataset.ms),
      stdout: [...card.querySelectorAll('.log pre .out')].map((l) => l.textContent).join(''),
      stderr: [...card.querySelectorAll('.log pre .err')].map((l) => l.textContent).join(''),
      found: card.querySelector('.found').textContent,
      messages: [...card.querySelectorAll('.messages li')].map((li) => [li.className, li.textContent]),
      pictures: pics, downloads,
    };
  }, id);
}

function unzip(b64) {
  const dir = mkdtempSync(join(scratch, 'zip.'));
  writeFileSync(join(dir, 'all.zip'), Buffer.from(b64, 'base64'));
  execFileSync('python3', ['-m', 'zipfile', '-e', 'all.zip', 'out'], { cwd: dir });
  const files = {};
  for (const name of readdirSync(join(dir, 'out'))) files[name] = readFileSync(join(dir, 'out', name));
  rmSync(dir, { recursive: true });
  return files;
}

const sameBytes = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

const page = await openPage();
let firstMs = null;
for (const c of cases) {
  const args = argsOf(c.form);
  const label = `${c.files.map((f) => basename(f)).join(' ')} (${args.join(' ')})`;
  const ids = await convert(page, c.files, c.form);
  const groups = c.form.animation ? [c.files] : c.files.map((f) => [f]);
  for (let k = 0; k < ids.length; k++) {
    const shown = await readCard(page, ids[k]);
    if (firstMs === null) firstMs = shown.ms;
    const want = native(groups[k], args);
    const what = `${label}, ${groups[k].map((f) => basename(f)).join(' ')}`;
    check(shown.status === want.status, `${what}: exit status ${shown.status}, native ${want.status}`);
    for (const stream of ['stdout', 'stderr']) {
      const lines = linesOf(shown[stream]);
      check(JSON.stringify(lines) === JSON.stringify(want[stream]),
        `${what}: ${stream} in the page differs from native:\n${lines.join('\n')}\n---\n${want[stream].join('\n')}`);
    }
    const files = shown.downloads.filter((d) => !d.zip);
    check(JSON.stringify(files.map((d) => d.name)) === JSON.stringify(Object.keys(want.outputs)),
      `${what}: downloads ${files.map((d) => d.name)}, native wrote ${Object.keys(want.outputs)}`);
    for (const d of files) {
      check(want.outputs[d.name] && sameBytes(Buffer.from(d.b64, 'base64'), want.outputs[d.name]),
        `${what}: ${d.name} differs from native`);
    }
    const zipped = shown.downloads.filter((d) => d.zip);
    check(zipped.length === (files.length > 1 ? 1 : 0), `${what}: ${zipped.length} zip links for ${files.length} files`);
    if (c.zip) {
      const inZip = zipped.length ? unzip(zipped[0].b64) : {};
      check(Object.keys(want.outputs).every((n) => inZip[n] && sameBytes(inZip[n], want.outputs[n]))
        && Object.keys(inZip).length === Object.keys(want.outputs).length, `${what}: the zip does not hold the outputs`);
    }
    for (const [kind, text] of c.messages || []) {
      check(shown.messages.some(([k, t]) => k === kind && t.includes(text)), `${what}: no ${kind} "${text}" shown`);
    }
    for (const word of c.found || []) check(shown.found.includes(word), `${what}: "${word}" not among what was found`);
    const captions = { preview: 'on the C64', clashes: 'clash map', lost: 'lost pixels' };
    const wanted = Object.keys(want.outputs).map((n) => captions[n.split('.').at(-2)]).filter(Boolean);
    for (const caption of [...(c.unreadable ? [] : ['source']), ...wanted, ...(c.pictures || [])]) {
      check(shown.pictures.some((p) => p.caption.startsWith(caption) && p.loaded), `${what}: no ${caption} picture shown`);
    }
  }
}

// A large sheet: the page answers while the worker converts it, and the
// status line follows the steps.
{
  await setForm(page, {});
  const before = await page.$$eval('.result[data-done]', (cards) => cards.length);
  await (await page.$('#files')).uploadFile(join(scratch, 'sheet.png'));
  const texts = new Set();
  let slowest = 0;
  for (;;) {
    const t0 = performance.now();
    const seen = await page.evaluate((n) => ({
      status: document.querySelector('#status').textContent,
      done: document.querySelectorAll('.result[data-done]').length > n,
    }), before);
    slowest = Math.max(slowest, performance.now() - t0);
    if (seen.done) break;
    texts.add(seen.status);
    await new Promise((r) => setTimeout(r, 10));
  }
  check(texts.size >= 3, `the status line showed ${texts.size} texts while the sheet converted: ${[...texts].join(' | ')}`);
  check(slowest < 500, `the page took ${slowest.toFixed(0)} ms to answer while the sheet converted`);
  const [id] = await page.$$eval('.result', (cards) => cards.map((card) => card.dataset.id));
  const shown = await readCard(page, id);
  const want = native([join(scratch, 'sheet.png')], argsOf({}));
  check(shown.status === 0 && shown.downloads.filter((d) => !d.zip).every((d) => sameBytes(Buffer.from(d.b64, 'base64'), want.outputs[d.name])),
    'the sheet converted in the page differs from native');
}

// A click on a download saves the file.
{
  const saved = join(scratch, 'downloads');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: saved });
  const [id] = await convert(page, [example('koala.png')], {});
  await page.click(`.result[data-id="${id}"] .downloads a[download="koala.prg"]`);
  const target = join(saved, 'koala.prg');
  for (let i = 0; i < 100 && !existsSync(target); i++) await new Promise((r) => setTimeout(r, 50));
  check(existsSync(target) && sameBytes(readFileSync(target), native([example('koala.png')], argsOf({})).outputs['koala.prg']),
    'a clicked download of koala.prg is not the native file');
}

if (figures) {
  const ready = [];
  const first = [];
  for (let i = 0; i < 5; i++) {
    const p = await openPage();
    ready.push(await p.evaluate(() => window.pixfoldReadyMs));
    const [id] = await convert(p, [example('koala.png')], {});
    first.push((await readCard(p, id)).ms);
    await p.close();
  }
  const warm = [];
  for (let i = 0; i < 10; i++) {
    const [id] = await convert(page, [example('koala.png')], {});
    warm.push((await readCard(page, id)).ms);
  }
  const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)].toFixed(1);
  console.log(`page ready (module in the worker): median ${median(ready)} ms of 5 loads`);
  console.log(`koala -d -p -v: first conversion median ${median(first)} ms, warm median ${median(warm)} ms (first of this run ${firstMs} ms)`);
}

if (screenshot) {
  const p = await openPage();
  await convert(p, [example('clash.png')], {});
  await convert(p, [example('koala.png')], {});
  await p.evaluate(() => { for (const d of document.querySelectorAll('details')) d.open = false; });
  await p.screenshot({ path: screenshot, fullPage: true });
  await p.close();
}

check(pageErrors.length === 0, `errors on the page: ${pageErrors.join('; ')}`);
await browser.close();
server.close();
rmSync(scratch, { recursive: true, force: true });
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
