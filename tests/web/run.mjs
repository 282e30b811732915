// The page in a real browser (Debian's chromium, headless, through puppeteer-core): its
// frames equal the native headless program's for the same key scripts, pixel for pixel, also
// when one run follows another in the page and when an import fails while the program runs;
// the importer keeps its data in IndexedDB across reloads and keeps it when an import fails;
// a map that cannot be opened says what is missing; a link opens its place; the touch pad
// moves the view and repeats a held key; F12 saves the picture on the canvas; the mouse and
// fingers on the canvas (drag, wheel, click, tap, pinch) do what the same moves do natively;
// the page works offline after one visit and is installable; the single file works from disk;
// the phone layouts keep the picture clear; the keyboard reaches every control, and each has a
// name.
//
//   node run.mjs   (scripts/test.sh runs it; scripts/web.sh build and a native build first)
// Environment: VELQUOR_WEB (the built page, default build/web), VELQUOR_NATIVE (the native
// build holding hosts/velquor and tools/velquor-data, default build/debug), CHROMIUM.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const pageDir = path.resolve(process.env.VELQUOR_WEB || path.join(repo, 'build/web'));
const native = path.resolve(process.env.VELQUOR_NATIVE || path.join(repo, 'build/debug'));
const velquor = path.join(native, 'hosts/velquor');
const velquorData = path.join(native, 'tools/velquor-data');

// What the run needs and does not have: said in one line, without a stack.
class Missing extends Error {}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Missing('no chromium on PATH (apt-get install chromium, or set CHROMIUM)');
}

// A static server of the page's folder, as any static host would serve it.
export const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                       '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
// `prefix`: the path the page is served at ("/games/velquor/"), as on a host's sub-path.
// `missing` collects the paths asked for that are not there.
export function serve(dir, prefix = '/', missing = []) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = null;
    if (url.pathname.startsWith(prefix)) {
      const inside = url.pathname.slice(prefix.length);
      file = path.join(dir, inside === '' ? 'index.html' : decodeURIComponent(inside));
    }
    if (!file || !file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      missing.push(url.pathname);
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function launch(extra = []) {
  const puppeteer = await import('puppeteer-core').then((m) => m.default, () => {
    throw new Missing('puppeteer-core is not installed: run npm ci in tests/web');
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velquor-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, '--window-size=1280,800', ...extra];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: 'new', args,
                                           ignoreDefaultArgs: ['--enable-automation'], userDataDir: profile });
  return { browser, profile };
}

// Made by main(), so that importing this file (usage.mjs does) leaves no folder behind.
let tmp = '';
let sampleRoot = '';

// The native program's frames of a run, by retrace.
function nativeFrames(name, options, keys, frames) {
  const out = path.join(tmp, 'native-' + name);
  const args = ['--headless', '--data', sampleRoot, ...options, '--keys', keys, '--out', out,
                '--max-frames', String(Math.max(...frames) + 1)];
  if (frames.length) args.push('--capture', frames.join(','));
  spawnSync(velquor, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const result = {};
  for (const f of frames) {
    const file = path.join(out, `frame-${String(f).padStart(6, '0')}.png`);
    if (!fs.existsSync(file)) throw new Error(`${name}: the native run saved no frame ${f}`);
    result[f] = fs.readFileSync(file).toString('base64');
  }
  return result;
}
function nativeLast(name, options, keys) {
  const out = path.join(tmp, 'native-' + name);
  spawnSync(velquor, ['--headless', '--data', sampleRoot, ...options, '--keys', keys, '--capture-last', '--out', out],
            { stdio: ['ignore', 'ignore', 'inherit'] });
  const file = fs.readdirSync(out).filter((f) => f.endsWith('.png')).sort().pop();
  return fs.readFileSync(path.join(out, file)).toString('base64');
}

// In the page: how the canvas differs from a PNG (decoded without colour conversion); '' when
// they are equal.
function installCompare() {
  window.compareForTest = async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                          { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const scratch = new OffscreenCanvas(image.width, image.height).getContext('2d');
    scratch.drawImage(image, 0, 0);
    const want = scratch.getImageData(0, 0, image.width, image.height).data;
    const canvas = document.getElementById('screen');
    if (canvas.width !== image.width || canvas.height !== image.height) {
      return `canvas ${canvas.width}x${canvas.height}, expected ${image.width}x${image.height}`;
    }
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0, first = -1;
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
        if (first < 0) first = i / 4;
        ++differ;
      }
    }
    return differ === 0 ? '' : `${differ} pixels differ, the first at (${first % canvas.width}, ${Math.floor(first / canvas.width)})`;
  };
}
function compareCanvas(page, pngBase64) {
  return page.evaluate((b64) => window.compareForTest(b64), pngBase64);
}

async function openPage(browser, base, suffix) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.evaluateOnNewDocument(installCompare);
  await page.goto(base + suffix);
  await page.waitForSelector('body[data-ready="1"]', { timeout: 60000 });
  return page;
}

// --- The cases ---------------------------------------------------------------------------
// Key scripts and the retraces compared: the menu's fade-in, drift and highlight walk; map
// sessions with scrolling, zooms, corners and the flash; the enhanced selector and a VESA screen.
// The sessions run one after another in one page: each new run ends the last where it waits.
// `imports`: at these retraces the page imports files that it refuses (a folder without a
// game, a world map of 0 bytes), which must change nothing of the program's frames.
const SESSIONS = [
  { name: 'menu', options: [], keys: '@80 Down +12 Down +12 Down +30 Up +20 Esc',
    frames: [1, 2, 20, 63, 64, 81, 93, 100, 140, 160] },
  { name: 'map', options: [], keys: '@70 Down Enter +200 Right +10 Right +10 Down +10 - +30 - +30 End +30 Home +10 Up +30 + +40 PgDn',
    frames: [100, 160, 240, 271, 281, 291, 301, 331, 361, 391, 401, 405, 431, 441, 445, 460] },
  { name: 'enhanced', options: ['--enhanced', '--open', 'u4/britannia', '--zoom', '3'],
    keys: '@150 s +20 Right +20 Down +30 s +20 v +80 Right +40 v +80 v',
    frames: [60, 130, 151, 171, 191, 221, 241, 321, 361, 441, 460] },
  { name: 'menu with failed imports', options: [], keys: '@80 Down +12 Down +12 Down +30 Up +20 Esc',
    frames: [1, 20, 21, 63, 64, 81, 93, 100, 140, 160], imports: { 20: 'no game', 63: 'empty world map' } },
];

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, '']);
    console.log(`ok    ${name}`);
  } catch (e) {
    results.push([name, String(e && e.message || e)]);
    console.log(`FAIL  ${name}: ${e && e.message || e}`);
  }
}
function expect(condition, what) { if (!condition) throw new Error(what); }

// In the page: files the importer refuses, made there.
function refusedImport(kind) {
  const files = kind === 'no game'
    ? [['notes/README.TXT', new File(['not a game'], 'README.TXT')]]
    : [['ULTIMA4/WORLD.MAP', new File([], 'WORLD.MAP')], ['ULTIMA4/SHAPES.EGA', new File([new Uint8Array(32768)], 'SHAPES.EGA')]];
  return window.velquorPage.importFiles(files);
}

async function runSessions(page) {
  for (const s of SESSIONS) {
    await check(`frames of the ${s.name} session equal the native ones`, async () => {
      const want = nativeFrames(s.name.replace(/ /g, '-'), s.options, s.keys, s.frames);
      const problems = await page.evaluate(async (session, want, refused) => {
        const found = [];
        const compare = window.compareForTest;
        const importRefused = new Function('return ' + refused)();
        await window.velquorPage.runScript(session.options, session.keys, session.frames, async (frame) => {
          const d = await compare(want[frame]);
          if (d) found.push(`retrace ${frame}: ${d}`);
          const kind = session.imports && session.imports[frame];
          if (kind && (await importRefused(kind)) !== false) found.push(`the import at ${frame} was not refused`);
        });
        return found;
      }, s, want, refusedImport.toString()).catch((e) => [String(e)]);
      expect(problems.length === 0, problems.join('; '));
    });
  }
}

function listingOf(page) {
  return page.evaluate(() => { window.velquorPage.showStored(); return document.getElementById('listing').textContent; });
}

// Buttons, boxes, fields and pad keys in the accessibility tree without a name.
async function unnamed(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const out = [];
  const walk = (node) => {
    if (['button', 'checkbox', 'combobox', 'textbox'].includes(node.role) && !node.name) out.push(node.role);
    for (const c of node.children || []) walk(c);
  };
  walk(tree);
  return out;
}

function box(page, selector) {
  return page.$eval(selector, (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
}
function overlaps(a, b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

async function main() {
  for (const f of ['index.html', 'velquor.js', 'velquor.wasm', 'velquor-sw.js', 'manifest.webmanifest']) {
    if (!fs.existsSync(path.join(pageDir, f))) throw new Missing(`${pageDir}/${f} is missing: run scripts/web.sh build`);
  }
  const singleFile = path.resolve(pageDir, '../web-single/velquor.html');
  if (!fs.existsSync(singleFile)) throw new Missing(`${singleFile} is missing: run scripts/web.sh build`);
  for (const program of [velquor, velquorData]) {
    if (!fs.existsSync(program)) {
      throw new Missing(`${program} is missing: build the native programs first (cmake -S . -B build/debug -G Ninja ` +
                        '-DCMAKE_BUILD_TYPE=Debug && ninja -C build/debug velquor velquor-data), or set VELQUOR_NATIVE ' +
                        'to a build folder that has them');
    }
  }
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velquor-web-'));
  sampleRoot = path.join(tmp, 'samples');
  execFileSync(velquorData, ['demo', sampleRoot], { stdio: 'ignore' });
  const missing = [];
  const server = await serve(pageDir, '/games/velquor/', missing);
  const port = server.address().port;
  const base = `http://127.0.0.1:${port}/games/velquor/`;
  let { browser, profile } = await launch();
  const profiles = [profile];
  try {
    // A browser with no data: the first visit says what to do; a map says what is missing.
    await check('with no data the page says what to do, and a map that cannot open says what is missing', async () => {
      const page = await openPage(browser, base, '');
      expect(await page.$eval('#welcome', (e) => !e.hidden), 'the first visit shows no help');
      await new Promise((r) => setTimeout(r, 1500));
      await page.focus('#screen');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: 15000 });
      const said = await page.$eval('#notice', (e) => e.textContent);
      expect(/Ultima III/.test(said) && /SOSARIA\.MAP/.test(said), 'the notice names no game and file: ' + said);
      expect(/Import your games/.test(said) && /Make sample maps/.test(said), 'the notice offers no way out: ' + said);
      await page.close();
      const link = await openPage(browser, base, '#open=u3/sosaria');
      await link.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: 15000 });
      const linked = await link.$eval('#notice-text', (e) => e.textContent);
      expect(/Ultima III/.test(linked) && /SOSARIA\.MAP/.test(linked), 'the link\'s notice: ' + linked);
      const bad = await openPage(browser, base, '#open=u4/britannia&zoom=9');
      await bad.waitForFunction(() => document.getElementById('messages').textContent !== '', { timeout: 15000 });
      const told = await bad.$eval('#messages', (e) => e.textContent);
      expect(/zoom must be 0 to 4/.test(told) && !/--/.test(told), 'the link\'s problem: ' + told);
      await link.close();
      await bad.close();
    });

    // Sample maps, made by the page itself (the same generator as velquor-data demo), then
    // the sessions one after another in the same page.
    let page = await openPage(browser, base, '?test');
    await page.evaluate(() => window.velquorPage.makeSamples());
    expect(await page.$eval('#welcome', (e) => e.hidden), 'the help stays after the sample maps');
    await runSessions(page);

    await check('an import through the file input is kept across reloads, and told in the page\'s words', async () => {
      const game = path.join(tmp, 'game', 'ULTIMA4');
      writeUltima4(game, false);
      const input = await page.$('#import-files');
      await input.uploadFile(...fs.readdirSync(game).map((f) => path.join(game, f)));
      await page.waitForFunction(() => /Imported/.test(document.getElementById('status').textContent), { timeout: 30000 });
      const summary = await page.$eval('#summary', (e) => e.textContent);
      expect(/Ultima IV: imported 17 maps/.test(summary), 'the summary: ' + summary);
      const full = await page.$eval('#report-text', (e) => e.textContent);
      for (const word of ['/store', '/import', 'velquor-data', '--']) {
        expect(!summary.includes(word) && !full.includes(word), `'${word}' in the report:\n${summary}\n${full}`);
      }
      let listing = await listingOf(page);
      expect(/Ultima IV: 17 of 17 maps\n/.test(listing), 'the listing does not show the imported maps:\n' + listing);
      await page.reload();
      await page.waitForSelector('body[data-ready="1"]');
      listing = await listingOf(page);
      expect(/Ultima IV: 17 of 17 maps\n/.test(listing), 'after a reload the import is gone:\n' + listing);
      const exported = await page.$$eval('#export-map option', (o) => o.map((e) => e.value));
      expect(exported.length === 36 && exported[0] === 'u3/sosaria', 'the export list: ' + exported.join(' '));
    });

    await check('a broken game file gives the importer\'s message and keeps the stored data', async () => {
      const broken = path.join(tmp, 'broken', 'ULTIMA4');
      writeUltima4(broken, true);
      const before = await listingOf(page);
      const input = await page.$('#import-files');
      await input.uploadFile(...fs.readdirSync(broken).map((f) => path.join(broken, f)));
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('import did not work'), { timeout: 30000 });
      const said = await page.$eval('#summary', (e) => e.textContent);
      expect(/Ultima IV: nothing imported: SHAPES\.EGA is 1000 bytes/.test(said), 'the summary does not name the broken file: ' + said);
      const after = await listingOf(page);
      expect(after === before, 'the stored data changed:\n' + before + '\n---\n' + after);
    });

    await check('removal names the game; export starts on a stored map and clears an old error', async () => {
      await page.evaluate(() => { window.confirmAsked = []; window.confirm = (q) => { window.confirmAsked.push(q); return true; }; });
      const removed = await page.$('[data-remove="ULTIMA5"]');
      expect(removed && !(await removed.evaluate((e) => e.hidden)), 'no button removes Ultima V');
      const name = await removed.evaluate((e) => e.textContent);
      expect(name === 'Remove Ultima V', 'the button: ' + name);
      const exportProblem = await page.evaluate(async () => {
        const select = document.getElementById('export-map');
        const option = document.createElement('option');
        option.value = 'u5/nowhere';
        select.appendChild(option);
        select.value = 'u5/nowhere';
        await window.velquorPage.exportMap();
        const before = document.getElementById('export-problem').textContent;
        select.value = 'u4/britannia';
        document.getElementById('export-zoom').value = '0';
        const file = await window.velquorPage.exportMap();
        return { before, after: document.getElementById('export-problem').textContent, file };
      });
      expect(exportProblem.before !== '' && exportProblem.after === '' && exportProblem.file === 'u4-britannia-zoom0.png',
             'export: ' + JSON.stringify(exportProblem));
    });
    await page.close();

    // The stored data now holds the imported fourth game over the samples: make the native
    // side's root the same for the link case by importing there too.
    execFileSync(velquorData, ['import', '--into', sampleRoot, path.join(tmp, 'game', 'ULTIMA4')], { stdio: 'ignore' });
    const linkOptions = ['--enhanced', '--open', 'u4/moonglow', '--zoom', '2'];
    await check('a link opens its place; the touch pad moves the view; F12 saves the canvas', async () => {
      const link = await openPage(browser, base, '#open=u4/moonglow&zoom=2');
      const settled = nativeLast('link', linkOptions, '');
      await waitFor(async () => (await compareCanvas(link, settled)) === '', 15000, 'the link\'s place is not shown');
      expect(await link.$eval('#enhanced', (e) => e.checked), 'the Enhanced box does not show the linked mode');
      const labelled = await link.$eval('#screen', (e) => e.getAttribute('aria-label'));
      expect(/u4\/moonglow/.test(labelled), 'the picture\'s label: ' + labelled);
      await link.evaluate(() => { document.getElementById('showpad').click(); });
      const moved = nativeLast('pad', linkOptions, '@200 Right');
      const right = await link.$('#pad button[data-code="Numpad6"]');
      await right.tap();
      await waitFor(async () => (await compareCanvas(link, moved)) === '', 15000, 'the pad\'s Right did not move the view');
      const downloads = path.join(tmp, 'downloads');
      fs.mkdirSync(downloads, { recursive: true });
      const cdp = await link.target().createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await link.keyboard.press('F12');
      const shot = await waitFor(async () => fs.readdirSync(downloads).find((f) => /^velquor-\d{4}\.png$/.test(f)), 15000,
                                 'F12 saved no velquor-NNNN.png');
      const d = await compareCanvas(link, fs.readFileSync(path.join(downloads, shot)).toString('base64'));
      expect(d === '', 'the screenshot is not the picture: ' + d);
      expect((await compareCanvas(link, moved)) === '', 'the screenshot changed the picture');

      // A new link restarts the program in the page, without loading it again.
      await link.evaluate(() => { window.samePage = true; location.hash = 'open=u4/britannia&zoom=2'; });
      const other = nativeLast('link2', ['--enhanced', '--open', 'u4/britannia', '--zoom', '2'], '');
      await waitFor(async () => (await compareCanvas(link, other)) === '', 15000, 'the new link\'s place is not shown');
      expect(await link.evaluate(() => window.samePage === true), 'the page was loaded again');

      // A pad key held down repeats: a 1.5 s hold moves well over one cell.
      const start = await link.evaluate(() => window.velquorPage.stats().presented);
      const held = await link.$eval('#pad button[data-code="Numpad2"]', (e) => { const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
      await link.mouse.move(held.x, held.y);
      await link.mouse.down();
      await new Promise((r) => setTimeout(r, 1500));
      await link.mouse.up();
      await new Promise((r) => setTimeout(r, 500));
      const presented = (await link.evaluate(() => window.velquorPage.stats().presented)) - start;
      expect(presented >= 10, `a held pad key gave ${presented} frames`);

      // The picture's label follows the explorer's selected cell.
      await link.focus('#screen');
      await link.keyboard.press('s');
      await link.waitForFunction(() => /u4\/britannia, the cell at column \d+, row \d+ selected/.test(
        document.getElementById('screen').getAttribute('aria-label')), { timeout: 15000 });
      await link.close();
    });

    // The pointer through the DevTools protocol: a mouse drag, the wheel, a click and a
    // double-click, then a finger's tap and drag and a two-finger pinch, against the native
    // program's picture after the same moves.
    await check('mouse and touch on the canvas leave the map as the same moves do natively', async () => {
      const options = ['--enhanced', '--open', 'u4/britannia', '--zoom', '4'];
      const page = await openPage(browser, base, '#open=u4/britannia&zoom=4');
      const opened = nativeLast('pointer-start', options, '');
      await waitFor(async () => (await compareCanvas(page, opened)) === '', 15000, 'the map did not open');
      const box = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
      const at = (x, y) => ({ x: box.left + (x + 0.5) * box.width / 320, y: box.top + (y + 0.5) * box.height / 200 });
      const pause = (ms) => new Promise((r) => setTimeout(r, ms));
      const cdp = await page.target().createCDPSession();
      const mouse = async (type, x, y, extra = {}) => {
        const p = at(x, y);
        await cdp.send('Input.dispatchMouseEvent', { type, x: p.x, y: p.y, button: 'left', ...extra });
      };
      const touch = async (type, points) => {
        await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ ...at(x, y), id })) });
        await pause(60);
      };
      await mouse('mouseMoved', 160, 100, { button: 'none' });
      await mouse('mousePressed', 160, 100, { clickCount: 1 });
      await mouse('mouseMoved', 144, 100, { buttons: 1 });  // 16 pixels to the left: one cell
      await mouse('mouseReleased', 144, 100, { clickCount: 1 });
      await pause(200);
      await mouse('mouseMoved', 50, 50, { button: 'none' });
      await mouse('mouseWheel', 50, 50, { button: 'none', deltaX: 0, deltaY: 100 });  // towards the player
      await pause(200);
      await mouse('mouseMoved', 100, 125, { button: 'none' });
      await mouse('mousePressed', 100, 125, { clickCount: 1 });
      await mouse('mouseReleased', 100, 125, { clickCount: 1 });
      await pause(700);
      await mouse('mouseMoved', 220, 67, { button: 'none' });
      for (const n of [1, 2]) {
        await mouse('mousePressed', 220, 67, { clickCount: n });
        await mouse('mouseReleased', 220, 67, { clickCount: n });
      }
      await pause(700);
      await touch('touchStart', [[60, 60]]);
      await touch('touchEnd', []);  // a tap
      await pause(700);
      await touch('touchStart', [[200, 100]]);
      for (const x of [196, 190, 180, 168]) await touch('touchMove', [[x, 100]]);
      await touch('touchEnd', []);
      await pause(200);
      await touch('touchStart', [[140, 100]]);
      await touch('touchStart', [[140, 100], [180, 100]]);
      for (const d of [25, 30, 40]) await touch('touchMove', [[160 - d, 100], [160 + d, 100]]);  // twice as far apart
      await touch('touchEnd', [[200, 100]]);
      await touch('touchEnd', []);

      const moves = '@200 mouse:160,100 +5 press +5 mouse:144,100 +5 release +20 mouse:50,50 +5 wheel:-1 ' +
                    '+20 mouse:100,125 +5 press +2 release +60 mouse:220,67 +5 press +2 release +3 press +2 release ' +
                    '+60 mouse:60,60 +5 press +2 release +60 mouse:200,100 +5 press +5 mouse:168,100 +5 release ' +
                    '+20 mouse:160,100 +5 wheel:1 +20';
      const want = nativeLast('pointer', options, moves);
      let differs = '';
      await waitFor(async () => (differs = await compareCanvas(page, want)) === '', 15000,
                    'the canvas is not the native picture').catch((e) => { throw new Error(e.message + ': ' + differs); });
      await page.close();
    });

    await check('the page works offline after one visit, with a map from the stored data', async () => {
      const visit = await openPage(browser, base, '');
      await visit.evaluate(() => navigator.serviceWorker.ready);
      await visit.reload();
      await visit.waitForSelector('body[data-ready="1"]');
      expect(await visit.evaluate(() => navigator.serviceWorker.controller !== null), 'no service worker controls the page');
      await visit.close();
      await new Promise((r) => server.close(r));
      server.closeAllConnections?.();
      const offline = await openPage(browser, base, '#open=u4/moonglow&zoom=2');
      const settled = nativeLast('link', linkOptions, '');
      await waitFor(async () => (await compareCanvas(offline, settled)) === '', 15000, 'offline, the link\'s place is not shown');
      await offline.close();
      await new Promise((r) => server.listen(port, '127.0.0.1', r));
    });

    await check('Chromium finds the page installable, and it names no missing file', async () => {
      const page = await openPage(browser, base, '?test');
      const cdp = await page.target().createCDPSession();
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      expect(installabilityErrors.length === 0, 'installability: ' + JSON.stringify(installabilityErrors));
      const manifest = await cdp.send('Page.getAppManifest');
      expect(manifest.errors.length === 0, 'manifest: ' + JSON.stringify(manifest.errors));
      await page.close();
      expect(missing.length === 0, 'asked for but missing: ' + missing.join(' '));
    });

    await check('on a phone the picture is at the top, full width, and the pad never covers it', async () => {
      const phone = await browser.newPage();
      await phone.emulate({ viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
                            userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
      await phone.goto(base + '?test');
      await phone.waitForSelector('body[data-ready="1"]');
      expect(await phone.$eval('#showpad', (e) => e.checked), 'the pad is not on for a touch screen');
      const picture = await box(phone, '#screen');
      expect(picture.y === 0 && Math.round(picture.w) === 390, 'portrait picture: ' + JSON.stringify(picture));
      const title = await box(phone, '#panel h1');
      expect(title.h < 30, 'the page\'s heading takes more than one line: ' + JSON.stringify(title));
      for (const [w, h] of [[390, 844], [844, 390]]) {
        await phone.setViewport({ width: w, height: h, isMobile: true, hasTouch: true });
        const shown = await box(phone, '#screen');
        const keys = await phone.$$eval('#pad button', (bs) => bs.filter((b) => b.offsetParent).map((b) => {
          const r = b.getBoundingClientRect();
          return { x: r.x, y: r.y, w: r.width, h: r.height };
        }));
        expect(keys.length >= 12, `${w}x${h}: ${keys.length} pad keys shown`);
        for (const k of keys) expect(!overlaps(k, shown), `${w}x${h}: a pad key covers the picture ${JSON.stringify([k, shown])}`);
        expect(shown.x >= 0 && shown.x + shown.w <= w + 0.5 && shown.y >= 0 && shown.y + shown.h <= Math.max(h, shown.h) + 0.5,
               `${w}x${h}: the picture leaves the screen ${JSON.stringify(shown)}`);
      }
      await phone.close();
    });

    await check('Tab leads from the picture through the controls and back; every control has a name', async () => {
      const page = await openPage(browser, base, '?test');
      await page.focus('#screen');
      const seen = [];
      for (let i = 0; i < 60; ++i) {
        await page.keyboard.press('Tab');
        const at = await page.evaluate(() => document.activeElement && (document.activeElement.id || document.activeElement.tagName));
        seen.push(at);
        if (at === 'screen') break;
      }
      for (const id of ['fullscreen', 'enhanced', 'showpad']) expect(seen.includes(id), `Tab never reaches #${id}: ${seen.join(' ')}`);
      expect(seen.filter((id) => id === 'SUMMARY').length === 2, 'Tab does not reach both panels: ' + seen.join(' '));
      expect(seen[seen.length - 1] === 'screen', 'Tab does not come back to the picture: ' + seen.join(' '));
      // Enter opens a panel, whose controls come next; Space checks a box.
      await page.focus('#data summary');
      await page.keyboard.press('Enter');
      expect(await page.$eval('#data', (e) => e.open), 'Enter does not open the data panel');
      await page.keyboard.press('Tab');
      const next = await page.evaluate(() => document.activeElement.id);
      expect(next === 'import-folder', 'after the open panel Tab goes to ' + next);
      const padBefore = await page.$eval('#showpad', (e) => e.checked);
      await page.focus('#showpad');
      await page.keyboard.press('Space');
      expect((await page.$eval('#showpad', (e) => e.checked)) !== padBefore, 'Space does not toggle the pad box');
      const nameless = await unnamed(page);
      expect(nameless.length === 0, 'controls without a name: ' + nameless.join(' '));
      await page.close();
    });

    // The single file, opened from disk in a browser of its own.
    await browser.close();
    ({ browser, profile } = await launch(['--allow-file-access-from-files']));
    profiles.push(profile);
    await check('the single file works from disk: the menu, an import, and the data on reopening', async () => {
      const url = 'file://' + singleFile;
      let page = await openPage(browser, url, '?test');
      const game = path.join(tmp, 'game', 'ULTIMA4');
      const input = await page.$('#import-files');
      await input.uploadFile(...fs.readdirSync(game).map((f) => path.join(game, f)));
      await page.waitForFunction(() => /Imported/.test(document.getElementById('status').textContent), { timeout: 30000 });
      await page.evaluate(() => window.velquorPage.makeSamples());
      const s = SESSIONS[0];
      const want = nativeFrames('single', s.options, s.keys, [1, 63, 100]);
      const problems = await page.evaluate(async (options, keys, want) => {
        const found = [];
        await window.velquorPage.runScript(options, keys, [1, 63, 100], async (frame) => {
          const d = await window.compareForTest(want[frame]);
          if (d) found.push(`retrace ${frame}: ${d}`);
        });
        return found;
      }, s.options, s.keys, want);
      expect(problems.length === 0, problems.join('; '));
      await page.close();
      page = await openPage(browser, url, '?test');
      const listing = await listingOf(page);
      expect(/Ultima IV: 17 of 17 maps\n/.test(listing), 'on reopening the data is gone:\n' + listing);
      const file = await page.evaluate(async () => { document.getElementById('export-zoom').value = '0'; return window.velquorPage.exportMap(); });
      expect(file === 'u3-sosaria-zoom0.png', 'export from the single file: ' + file);
      await page.close();
    });
  } finally {
    await browser.close();
    server.close();
    for (const p of profiles) fs.rmSync(p, { recursive: true, force: true });
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  const failed = results.filter(([, why]) => why);
  console.log(`browser: ${results.length - failed.length} passed, ${failed.length} failed`);
  process.exit(failed.length ? 1 : 0);
}

async function waitFor(probe, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(what);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// A fourth-game folder in its file formats (the world map, the towns and the EGA tiles, filled
// with patterns); `broken` cuts the tiles short.
function pattern(size, seed) {
  const v = Buffer.alloc(size);
  let x = (Math.imul(seed, 2654435761) + 12345) >>> 0;
  for (let i = 0; i < size; ++i) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    v[i] = (x >>> 23) & 0xFF;
  }
  return v;
}
function writeUltima4(dir, broken) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'WORLD.MAP'), pattern(65536, 1));
  const towns = ['COVE', 'DEN', 'EMPATH', 'JHELOM', 'LCB_1', 'LCB_2', 'LYCAEUM', 'MAGINCIA', 'MINOC', 'MOONGLOW',
                 'PAWS', 'SERPENT', 'SKARA', 'TRINSIC', 'VESPER', 'YEW'];
  towns.forEach((t, i) => fs.writeFileSync(path.join(dir, t + '.ULT'), pattern(1280, 10 + i)));
  fs.writeFileSync(path.join(dir, 'SHAPES.EGA'), pattern(broken ? 1000 : 32768, 2));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.error(e instanceof Missing ? `run.mjs: ${e.message}` : e);
    process.exit(1);
  });
}
