// What the page costs in headless Chromium (bench/web_usage.sh runs it): the CPU of the whole
// browser process tree from /proc over a window, for the menu animating and for a map waiting
// for a key, beside the floor pages and an idle page, each run measuring them all one after
// another so that they meet the same machine; frames presented and dropped a second; the time
// from navigation to the first lit menu frame and the bytes the browser had by then, for the
// served page and for the single file.
//   node usage.mjs [--with-jsdos] [SECONDS] [RUNS]
// The floor is ../shared/peer/web_floor.html (30 scattered 72x16 rectangles a frame at 70 Hz,
// the menu's amount of change) when it is there; "band floor" is bench/web_floor.html (one band
// of 720x48 a frame). --with-jsdos runs the js-dos peer (../shared/peer/jsdos/run.sh: FRAMES35,
// KEYWAIT) within each run, between the page's measurements. The peer's own output goes to
// standard error; the table, at the end, to standard output.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, TYPES } from './run.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const pageDir = path.resolve(process.env.VELQUOR_WEB || path.join(repo, 'build/web'));
const args = process.argv.slice(2);
const withJsdos = args[0] === '--with-jsdos';
if (withJsdos) args.shift();
const seconds = Number(args[0] || 20);
const runs = Number(args[1] || 3);
const peerFloor = path.resolve(repo, '../shared/peer/web_floor.html');
const peerKit = path.resolve(repo, '../shared/peer/jsdos/run.sh');
if (withJsdos && !fs.existsSync(peerKit)) {
  console.error(`usage.mjs: no js-dos peer kit at ${peerKit}`);
  process.exit(1);
}
const singleFile = path.resolve(pageDir, '../web-single/velquor.html');
const TICKS = 100;  // clock ticks a second in /proc (USER_HZ)

let served = 0;
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
  const floors = { 'floor.html': fs.existsSync(peerFloor) ? peerFloor : null, 'band.html': path.join(repo, 'bench/web_floor.html') };
  const file = name in floors ? floors[name] : path.join(pageDir, name);
  if (name === 'idle.html') { res.end('<!DOCTYPE html><title>idle</title>'); return; }
  if (!file || !(file === floors[name] || file.startsWith(pageDir)) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  const body = fs.readFileSync(file);
  served += body.length;
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

function treeTicks(root) {
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(pid), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch { /* gone */ }
  }
  let sum = 0;
  const stack = [root];
  const own = fs.readFileSync(`/proc/${root}/stat`, 'utf8');
  const f = own.slice(own.lastIndexOf(')') + 2).split(' ');
  sum += Number(f[11]) + Number(f[12]);
  while (stack.length) {
    for (const c of children.get(stack.pop()) || []) { sum += c.ticks; stack.push(c.pid); }
  }
  return sum;
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function measure(suffix, prepare) {
  const { browser, profile } = await launch(suffix.startsWith('file:') ? ['--allow-file-access-from-files'] : []);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    served = 0;
    await page.goto(suffix.startsWith('file:') ? suffix : base + suffix);
    const extra = prepare ? await prepare(page) : {};
    await new Promise((r) => setTimeout(r, 5000));  // warm-up
    const pid = browser.process().pid;
    const s0 = await page.evaluate(() => window.velquorPage ? window.velquorPage.stats() : null);
    const t0 = treeTicks(pid), w0 = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const t1 = treeTicks(pid), w1 = Date.now();
    const s1 = await page.evaluate(() => window.velquorPage ? window.velquorPage.stats() : null);
    const wall = (w1 - w0) / 1000;
    const result = { cpu: ((t1 - t0) / TICKS) / wall * 100, ...extra };
    if (s0 && s1) {
      result.retracesPerS = (s1.retraces - s0.retraces) / wall;
      result.presentedPerS = (s1.presented - s0.presented) / wall;
      result.dropped = s1.dropped - s0.dropped;
    }
    return result;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function menuFirstLit(page) {
  await page.waitForFunction(() => window.velquorPage && window.velquorPage.figures.firstLitMs >= 0, { timeout: 30000 });
  const lit = await page.evaluate(() => window.velquorPage.figures.firstLitMs);
  return { firstLitMs: lit, bytesBeforeLit: served };
}
// The single file holds everything: its bytes are all there before its first frame.
async function singleFirstLit(page) {
  const figures = await menuFirstLit(page);
  return { firstLitMs: figures.firstLitMs, bytesBeforeLit: fs.statSync(singleFile).size };
}

// The js-dos peer's run of one of its programs: the percentage it prints.
function jsdos(program) {
  const run = spawnSync('bash', [peerKit, program, String(seconds)], { encoding: 'utf8' });
  process.stderr.write(run.stdout + run.stderr);
  const m = /CPU ([0-9.]+) % of a core/.exec(run.stdout);
  return { cpu: m ? Number(m[1]) : NaN };
}

const rows = { menu: [], map: [], floor: [], 'band floor': [], idle: [], single: [] };
if (withJsdos) Object.assign(rows, { 'js-dos FRAMES35': [], 'js-dos KEYWAIT': [] });
for (let i = 0; i < runs; ++i) {
  rows.menu.push(await measure('', menuFirstLit));
  if (withJsdos) rows['js-dos FRAMES35'].push(jsdos('frames35.asm'));
  rows.map.push(await measure('', async (page) => {
    await page.waitForSelector('body[data-ready="1"]');
    // The sample maps start the program again; the link starts it on the map.
    await page.evaluate(() => window.velquorPage.makeSamples());
    await page.evaluate(() => { location.hash = 'open=u4/britannia&zoom=2'; });
    await new Promise((r) => setTimeout(r, 3000));  // the fade-in ends; the map waits for a key
    return {};
  }));
  if (withJsdos) rows['js-dos KEYWAIT'].push(jsdos('keywait.asm'));
  if (fs.existsSync(peerFloor)) rows.floor.push(await measure('floor.html'));
  rows['band floor'].push(await measure('band.html'));
  rows.idle.push(await measure('idle.html'));
  if (fs.existsSync(singleFile)) rows.single.push(await measure('file://' + singleFile, singleFirstLit));
}
server.close();
for (const [name, list] of Object.entries(rows)) if (list.length === 0) delete rows[name];

const m = (list, key) => median(list.map((r) => r[key]));
const fmt = (v, d = 1) => (v === undefined || Number.isNaN(v) ? '-' : v.toFixed(d));
const sizes = Object.fromEntries(['index.html', 'velquor.css', 'velquor-page.js', 'velquor.js', 'velquor.wasm']
  .map((f) => [f, fs.statSync(path.join(pageDir, f)).size]));
console.log(`medians of ${runs} runs, ${seconds} s windows, headless Chromium, 1280x800`);
console.log('| page | CPU of the browser tree (% of a core) | retraces/s | frames presented/s | dropped |');
console.log('|---|---|---|---|---|');
for (const [name, list] of Object.entries(rows)) {
  console.log(`| ${name} | ${fmt(m(list, 'cpu'))} | ${fmt(m(list, 'retracesPerS'))} | ${fmt(m(list, 'presentedPerS'))} | ${fmt(m(list, 'dropped'), 0)} |`);
}
const floor = rows.floor ? 'floor' : 'band floor';
console.log(`menu / ${floor}: ${fmt(m(rows.menu, 'cpu') / m(rows[floor], 'cpu'), 2)}x (goal: at most 1.25x the floor)`);
if (rows['js-dos FRAMES35']) {
  console.log(`menu / js-dos FRAMES35: ${fmt(m(rows.menu, 'cpu') / m(rows['js-dos FRAMES35'], 'cpu'), 3)}x; ` +
              `map / js-dos KEYWAIT: ${fmt(m(rows.map, 'cpu') / m(rows['js-dos KEYWAIT'], 'cpu'), 3)}x`);
}
console.log(`first lit menu frame after navigation: served ${fmt(m(rows.menu, 'firstLitMs'), 0)} ms` +
            (rows.single ? `, single file ${fmt(m(rows.single, 'firstLitMs'), 0)} ms` : '') + ' (goal: at most 1500 ms)');
console.log(`bytes before the first lit frame: served ${m(rows.menu, 'bytesBeforeLit')}` +
            (rows.single ? `, single file ${m(rows.single, 'bytesBeforeLit')}` : '') + ' (goal: at most 2097152)' +
            ` (${Object.entries(sizes).map(([f, s]) => `${f} ${s}`).join(', ')})`);
console.log(`RESULT menu=${fmt(m(rows.menu, 'cpu'))} map=${fmt(m(rows.map, 'cpu'))} floor=${fmt(m(rows[floor], 'cpu'))}`);
