// What the page costs in headless Chromium (bench/web_usage.sh runs it): the CPU of the whole
// browser process tree from /proc over a window, for the menu animating and for a map waiting
// for a key, beside a floor page (bench/web_floor.html) and an idle page; frames presented and
// dropped a second; the time from navigation to the first lit menu frame; bytes transferred.
//   node usage.mjs [SECONDS] [RUNS]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, TYPES } from './run.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const pageDir = path.resolve(process.env.VELQUOR_WEB || path.join(repo, 'build/web'));
const seconds = Number(process.argv[2] || 20);
const runs = Number(process.argv[3] || 3);
const TICKS = 100;  // clock ticks a second in /proc (USER_HZ)

let served = 0;
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
  const file = name === 'floor.html' ? path.join(repo, 'bench/web_floor.html') : path.join(pageDir, name);
  if (name === 'idle.html') { res.end('<!DOCTYPE html><title>idle</title>'); return; }
  if (!file.startsWith(repo) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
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
  const { browser, profile } = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    served = 0;
    await page.goto(base + suffix);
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
async function sampleMaps(page) {
  await page.waitForSelector('body[data-ready="1"]');
  await Promise.all([page.waitForNavigation(), page.evaluate(() => window.velquorPage.makeSamples())]);
  await page.waitForSelector('body[data-ready="1"]');
  return {};
}

const rows = { menu: [], map: [], floor: [], idle: [] };
for (let i = 0; i < runs; ++i) {
  rows.menu.push(await measure('', menuFirstLit));
  rows.map.push(await measure('', async (page) => {
    await sampleMaps(page);
    await Promise.all([page.waitForNavigation(), page.evaluate(() => { location.hash = 'open=u4/britannia&zoom=2'; })]);
    await page.waitForSelector('body[data-ready="1"]');
    await new Promise((r) => setTimeout(r, 3000));  // the fade-in ends; the map waits for a key
    return {};
  }));
  rows.floor.push(await measure('floor.html'));
  rows.idle.push(await measure('idle.html'));
}
server.close();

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
console.log(`menu / floor: ${fmt(m(rows.menu, 'cpu') / m(rows.floor, 'cpu'), 2)}x`);
console.log(`first lit menu frame after navigation: ${fmt(m(rows.menu, 'firstLitMs'), 0)} ms`);
console.log(`bytes before the first lit frame: ${m(rows.menu, 'bytesBeforeLit')} (${Object.entries(sizes).map(([f, s]) => `${f} ${s}`).join(', ')})`);
console.log(`RESULT menu=${fmt(m(rows.menu, 'cpu'))} map=${fmt(m(rows.map, 'cpu'))} floor=${fmt(m(rows.floor, 'cpu'))}`);
