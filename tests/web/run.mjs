// The page in a real browser (Debian's chromium, headless, through puppeteer-core): its
// frames equal the native headless program's for the same key scripts, pixel for pixel; the
// importer keeps its data in IndexedDB across reloads and keeps it when an import fails; a
// link opens its place; the touch pad moves the view; F12 saves the picture on the canvas; the
// mouse and fingers on the canvas (drag, wheel, click, tap, pinch) do what the same moves do
// natively.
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
export const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
export function serve(dir) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const file = path.join(dir, url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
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
async function reloaded(page) {
  await page.waitForNavigation({ timeout: 60000 });
  await page.waitForSelector('body[data-ready="1"]', { timeout: 60000 });
}

// --- The cases ---------------------------------------------------------------------------
// Key scripts and the retraces compared: the menu's fade-in, drift and highlight walk; map
// sessions with scrolling, zooms, corners and the flash; the enhanced selector and a VESA screen.
const SESSIONS = [
  { name: 'menu', options: [], keys: '@80 Down +12 Down +12 Down +30 Up +20 Esc',
    frames: [1, 2, 20, 63, 64, 81, 93, 100, 140, 160] },
  { name: 'map', options: [], keys: '@70 Down Enter +200 Right +10 Right +10 Down +10 - +30 - +30 End +30 Home +10 Up +30 + +40 PgDn',
    frames: [100, 160, 240, 271, 281, 291, 301, 331, 361, 391, 401, 405, 431, 441, 445, 460] },
  { name: 'enhanced', options: ['--enhanced', '--open', 'u4/britannia', '--zoom', '3'],
    keys: '@150 s +20 Right +20 Down +30 s +20 v +80 Right +40 v +80 v',
    frames: [60, 130, 151, 171, 191, 221, 241, 321, 361, 441, 460] },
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

async function main() {
  for (const f of ['index.html', 'velquor.js', 'velquor.wasm']) {
    if (!fs.existsSync(path.join(pageDir, f))) throw new Missing(`${pageDir}/${f} is missing: run scripts/web.sh build`);
  }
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
  const server = await serve(pageDir);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const { browser, profile } = await launch();
  try {
    // Sample maps, made by the page itself (the same generator as velquor-data demo).
    let page = await openPage(browser, base, '?test');
    await page.evaluate(() => window.velquorPage.makeSamples());
    await reloaded(page);

    for (const s of SESSIONS) {
      await check(`frames of the ${s.name} session equal the native ones`, async () => {
        const want = nativeFrames(s.name, s.options, s.keys, s.frames);
        const problems = await page.evaluate(async (session, want) => {
          const found = [];
          const compare = window.compareForTest;
          await window.velquorPage.runScript(session.options, session.keys, session.frames,
                                             async (frame) => {
                                               const d = await compare(want[frame]);
                                               if (d) found.push(`retrace ${frame}: ${d}`);
                                             });
          return found;
        }, s, want).catch((e) => [String(e)]);
        expect(problems.length === 0, problems.join('; '));
      });
      await page.reload();
      await page.waitForSelector('body[data-ready="1"]');
    }

    await check('an import through the file input is kept across reloads', async () => {
      const game = path.join(tmp, 'game', 'ULTIMA4');
      writeUltima4(game, false);
      const input = await page.$('#import-files');
      await Promise.all([reloaded(page), input.uploadFile(...fs.readdirSync(game).map((f) => path.join(game, f)))]);
      let listing = await page.evaluate(() => { window.velquorPage.showListing(); return document.getElementById('listing').textContent; });
      expect(/WORLD\.MAP.*imported/.test(listing), 'the listing does not show the imported world map:\n' + listing);
      await page.reload();
      await page.waitForSelector('body[data-ready="1"]');
      listing = await page.evaluate(() => { window.velquorPage.showListing(); return document.getElementById('listing').textContent; });
      expect(/WORLD\.MAP.*imported/.test(listing), 'after a reload the import is gone:\n' + listing);
    });

    await check('a broken game file gives the importer\'s message and keeps the stored data', async () => {
      const broken = path.join(tmp, 'broken', 'ULTIMA4');
      writeUltima4(broken, true);
      const before = await page.evaluate(() => { window.velquorPage.showListing(); return document.getElementById('listing').textContent; });
      const input = await page.$('#import-files');
      await input.uploadFile(...fs.readdirSync(broken).map((f) => path.join(broken, f)));
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('import failed'), { timeout: 30000 });
      const said = await page.$eval('#messages', (e) => e.textContent);
      expect(/SHAPES\.EGA/i.test(said), 'the message does not name the broken file: ' + said);
      const after = await page.evaluate(() => { window.velquorPage.showListing(); return document.getElementById('listing').textContent; });
      expect(after === before, 'the stored data changed:\n' + before + '\n---\n' + after);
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
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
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
