// The page around the program: the canvas it draws on, the keyboard, the pointer and the touch
// pad, the player's files (kept in IndexedDB), links to places, screenshots and exports. The program
// runs inside the page from start to end; new data, another mode or a new link end the
// running program where it waits and start it again (hosts/web/runs.js), with no reload.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  // desynchronized: the canvas hands its frames to the browser's compositor by itself instead
  // of through the page's own rendering of each frame, which costs the browser less work for
  // a picture that changes 70 times a second. What the canvas holds is the same.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const stage = $('stage');
  const statusLine = $('status');
  const messages = $('messages');
  const listing = $('listing');
  const enhancedBox = $('enhanced');
  const padBox = $('showpad');
  const pad = $('pad');
  const query = new URLSearchParams(location.search);
  const testMode = query.has('test');

  const ROOT = '/store/root';
  const figures = { presented: 0, firstLitMs: -1 };
  let module = null;
  let onHalt = null;
  let runEnded = false;   // the last run has ended by itself (QUIT, or an error)

  function say(text) { statusLine.textContent = text; }
  function tell(text) { messages.textContent = text || ''; }

  // --- The picture -----------------------------------------------------------------------
  // The host keeps the whole picture as RGBA pixels in its memory and hands over the
  // rectangles that changed; one ImageData views those pixels (made again only when the
  // memory or the picture's size changes) and each rectangle is put from it, without a copy
  // in between. The browser scales the canvas (CSS, 4:3, pixelated).
  let frameImage = null;
  function present(width, height, heap8, frame, heap32, rects, count) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      frameImage = null;
    }
    if (!frameImage || frameImage.data.buffer !== heap8.buffer || frameImage.data.byteOffset !== frame) {
      frameImage = new ImageData(new Uint8ClampedArray(heap8.buffer, frame, width * height * 4), width, height);
    }
    for (let i = 0; i < count; ++i) {
      const at = rects + i * 4;
      context.putImageData(frameImage, 0, 0, heap32[at], heap32[at + 1], heap32[at + 2], heap32[at + 3]);
    }
    ++figures.presented;
  }

  // What the picture shows, for assistive tools: the menu, or the map and the selected cell.
  let showing = '';
  function label() {
    const what = showing === '' ? 'starting' : showing === 'menu' ? 'the menu' : 'the map ' + showing;
    canvas.setAttribute('aria-label', 'Velquor screen: ' + what + '. Keys typed here go to the program.');
  }

  // --- Calls into the module -------------------------------------------------------------
  function sync(populate) {
    return new Promise((resolve, reject) => {
      module.FS.syncfs(populate, (error) => (error ? reject(error) : resolve()));
    });
  }

  // Strings copied into the module's memory for a call, freed after it.
  function cStrings(args) {
    const held = [];
    const values = args.map((a) => {
      if (typeof a === 'number') return a;
      const size = module.lengthBytesUTF8(a) + 1;
      const at = module._malloc(size);
      module.stringToUTF8(a, at, size);
      held.push(at);
      return at;
    });
    return { values, free: () => held.forEach((at) => module._free(at)) };
  }
  // Calls an export of the module with numbers and strings. Not through ccall: while the
  // program waits, ccall would hand back a promise. Numbers alone (the pointer's calls, many
  // a second) go as they are, with nothing copied.
  function call(name, ...args) {
    const f = module['_' + name];
    if (args.every((a) => typeof a === 'number')) return f(...args);
    const c = cStrings(args);
    try {
      return f(...c.values);
    } finally {
      c.free();
    }
  }
  function text(name, ...args) { return module.UTF8ToString(call(name, ...args)); }
  function message() { return text('velquor_message'); }

  // --- Running the program ---------------------------------------------------------------
  // Runs `options`; with a key script, a test run (see velquor_run). Resolves to
  // { status, said }, status null when the page ended the run to start another.
  async function runProgram(options, keyScript, stopAt) {
    if (module.velquorRunning()) module.velquorEndRun();
    runEnded = false;
    const c = cStrings([options.join('\n'), keyScript || '']);
    let ran;
    try {
      ran = module.velquorStartRun(c.values[0], c.values[1], stopAt || 0);
    } finally {
      c.free();  // the run has read them
    }
    const status = await ran;
    if (status === null) return { status, said: '' };
    runEnded = true;
    return { status, said: message() };
  }

  function optionsFromPage() {
    const link = text('velquor_link', location.hash);
    const problem = message();
    const options = link.split('\n').filter(Boolean);
    if (enhancedBox.checked && !options.includes('--enhanced')) options.unshift('--enhanced');
    return { options, problem };
  }

  function showMode(options) {
    const enhanced = options.includes('--enhanced');
    document.body.classList.toggle('enhanced', enhanced);
    enhancedBox.checked = enhanced;
    $('mode').textContent = enhanced
      ? 'Running in the enhanced mode: a tile selector with names of places (s), jump to a place (j), ' +
        'zoom to a square (z), names on the map (n), the mouse and the finger on the map, clearer ' +
        'zoomed-out tiles and larger screens.'
      : 'Running as the DOS program did. The enhanced mode adds a tile selector with names of places, ' +
        'jumps to places, names on the map, the mouse and the finger on the map, clearer zoomed-out ' +
        'tiles and larger screens.';
  }

  // (Re)starts the program as the page stands: the link in the address, the Enhanced box.
  async function start() {
    tell('');
    const { options, problem } = optionsFromPage();
    if (problem) tell('This link does not open a place: ' + problem + '.');
    showMode(options);
    say(options.includes('--open') ? 'Opening the linked place.' : 'Running.');
    const { status, said } = await runProgram(options, '', 0);
    if (status === null) return;  // ended by the page for another run
    if (status === 2) {
      tell('This link does not open a place: ' + said + '.');
      say('Press a key to start the menu.');
      history.replaceState(null, '', location.pathname + location.search);
      return;
    }
    if (said) tell(said);
    say(status === 0 ? 'The program has ended. Press a key to start it again.'
                     : 'The program stopped. Press a key to start it again.');
  }

  function restart() {
    if (testMode) return;
    start();
  }

  // --- What the page tells the player ----------------------------------------------------
  // A map that could not be opened: what is missing, and the two ways out.
  function notice(words) {
    $('notice-text').textContent = words;
    $('notice').hidden = false;
  }
  function closeNotice() { $('notice').hidden = true; }

  function storedMaps() {
    return text('velquor_stored_maps').split('\n').filter(Boolean).map((line) => {
      const [name, game, sample] = line.split('\t');
      return { name, game, sample: sample === '1' };
    });
  }

  // The parts of the panel that follow the stored data: the first visit's help, the list of
  // what is stored, the maps that can be exported, the removal buttons.
  function showStored() {
    const maps = storedMaps();
    $('welcome').hidden = maps.length > 0;
    call('velquor_list');
    listing.textContent = message();
    const select = $('export-map');
    const before = select.value;
    select.textContent = '';
    for (const m of maps) {
      const option = document.createElement('option');
      option.value = m.name;
      option.textContent = m.name + (m.sample ? ' (sample)' : '');
      select.appendChild(option);
    }
    if (maps.some((m) => m.name === before)) select.value = before;
    select.disabled = $('export').disabled = maps.length === 0;
    $('export-none').hidden = maps.length > 0;
    const games = new Set(maps.map((m) => m.game));
    for (const button of document.querySelectorAll('[data-remove]')) {
      const game = button.dataset.game;
      button.hidden = game ? !games.has(game) : maps.length === 0;
    }
    return maps;
  }

  function showReport(summary, full) {
    $('summary').textContent = summary;
    $('report-text').textContent = full;
    $('report').hidden = !summary && !full;
    if (summary || full) $('data').open = true;
  }

  // --- Files -------------------------------------------------------------------------------
  function mkdirs(path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      try { module.FS.mkdir(at); } catch (e) { /* exists */ }
    }
  }

  function removeTree(path) {
    let entries;
    try { entries = module.FS.readdir(path); } catch (e) { return; }
    for (const name of entries) {
      if (name === '.' || name === '..') continue;
      const full = path + '/' + name;
      if (module.FS.isDir(module.FS.stat(full).mode)) removeTree(full); else module.FS.unlink(full);
    }
    module.FS.rmdir(path);
  }

  // Runs the importer over `files` (pairs of a path inside the upload and a File). Each
  // top-level folder of the upload is one game folder; loose files form one together. The
  // program goes on as it was while the importer works; after a successful import it starts
  // again on the new data.
  async function importFiles(files) {
    if (files.length === 0) return false;
    say('Importing ' + files.length + ' files…');
    const base = '/import';
    removeTree(base);
    const dirs = new Set();
    for (const [path, file] of files) {
      const parts = path.split('/').filter((p) => p && p !== '.' && p !== '..');
      if (parts.length === 0) continue;
      if (parts.length === 1) parts.unshift('your files');
      dirs.add(base + '/' + parts[0]);
      const full = base + '/' + parts.join('/');
      mkdirs(full.slice(0, full.lastIndexOf('/')));
      module.FS.writeFile(full, new Uint8Array(await file.arrayBuffer()));
    }
    const status = call('velquor_import', [...dirs].join('\n'));
    const full = message();
    const summary = text('velquor_import_summary');
    removeTree(base);
    showReport(summary, full);
    if (status !== 0) {
      say('The import did not work; what was stored before is as it was.');
      showStored();
      return false;
    }
    await sync(false);
    say('Imported.');
    closeNotice();
    showStored();
    restart();
    return true;
  }

  async function entryFiles(entry, prefix, out) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      out.push([prefix + entry.name, file]);
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const e of batch) await entryFiles(e, prefix + entry.name + '/', out);
    }
  }

  async function makeSamples() {
    say('Making the sample maps…');
    const status = call('velquor_demo');
    if (status !== 0) {
      tell('The sample maps could not be written: ' + message());
      say('The sample maps could not be written.');
      return false;
    }
    await sync(false);
    showReport('', '');
    say('The sample maps are ready: invented maps to try the viewer with, not the games\' own.');
    closeNotice();
    showStored();
    restart();
    return true;
  }

  async function remove(button) {
    const folder = button.dataset.remove;
    const what = button.dataset.game || 'all your maps';
    if (!testMode && !confirm('Remove ' + what + ' from this browser?')) return;
    if (call('velquor_remove', folder) !== 0) {
      tell('Could not remove ' + what + '.');
      return;
    }
    await sync(false);
    say('Removed ' + what + '.');
    showStored();
    restart();
  }

  // --- Saving pictures ---------------------------------------------------------------------
  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function pngOf(source) {
    return new Promise((resolve) => source.toBlob(resolve, 'image/png'));
  }

  // F12: the modelled picture, at its own resolution, as the canvas holds it.
  async function screenshot() {
    const n = Number(localStorage.getItem('velquor.shots') || '0') % 9999 + 1;
    localStorage.setItem('velquor.shots', String(n));
    const blob = await pngOf(canvas);
    const name = text('velquor_screenshot_name', n);
    download(blob, name);
    say('Saved ' + name + '.');
    return name;
  }

  async function exportMap() {
    const name = $('export-map').value;
    const zoom = Number($('export-zoom').value);
    const problem = $('export-problem');
    problem.textContent = '';
    if (!name) return null;
    say('Exporting ' + name + '…');
    if (call('velquor_export', name, zoom) !== 0) {
      problem.textContent = 'The map could not be exported: ' + message();
      say('The map could not be exported.');
      return null;
    }
    const width = call('velquor_export_width'), height = call('velquor_export_height');
    const pixels = call('velquor_export_pixels');
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, pixels, width * height * 4);
    picture.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
    call('velquor_export_free');
    const blob = await pngOf(picture);
    const file = name.replace('/', '-') + '-zoom' + zoom + '.png';
    download(blob, file);
    say('Saved ' + file + ' (' + width + 'x' + height + ').');
    return file;
  }

  // --- Keys --------------------------------------------------------------------------------
  // Keys the browser would act on itself (scrolling the page) that go to the program instead.
  const PAGE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home',
                             'End', 'Space', 'Backspace', 'F12', 'F11']);

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
  }

  function typeKey(code, key, mods) {
    if (!module) return 0;
    const bios = call('velquor_key', code, key, mods, performance.now());
    if (bios !== 0 && module.velquorWake) module.velquorWake();
    return bios;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen(); else stage.requestFullscreen().catch(() => {});
  }

  // A key on one of the page's controls is the control's (Tab moves between them, Enter and
  // Space press them); anywhere else it goes to the program. Tab is never the program's: the
  // program has no use for it, and it leads from the picture to the controls and back.
  function onControl(target) {
    return target && target !== canvas && target.closest &&
           target.closest('button, input, select, textarea, summary, a, label, #pad') !== null;
  }

  document.addEventListener('keydown', (e) => {
    if (e.code === 'F11' || (e.altKey && e.code === 'Enter')) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (e.code === 'F12') {
      e.preventDefault();
      screenshot();
      return;
    }
    if (e.key === 'Tab' || onControl(e.target)) return;
    if (runEnded && !testMode && module) {
      e.preventDefault();
      start();  // the program has ended: a key starts it again
      return;
    }
    const bios = typeKey(e.code, e.key, modifiers(e));
    if (bios !== 0 || PAGE_KEYS.has(e.code)) e.preventDefault();
  });

  // The touch pad gives the keys of the keypad with NumLock off, as a keyboard would. A key
  // held down repeats as a held key does: after half a second, 15 times a second.
  const REPEAT_DELAY_MS = 500, REPEAT_EVERY_MS = 1000 / 15;
  let repeat = null;
  function stopRepeat() {
    if (repeat) clearTimeout(repeat.timer);
    repeat = null;
  }
  function padKey(button) { typeKey(button.dataset.code, button.dataset.key || 'Unidentified', 0); }
  pad.addEventListener('pointerdown', (e) => {
    const button = e.target.closest('button');
    if (!button || !button.dataset.code) return;
    e.preventDefault();
    stopRepeat();
    padKey(button);
    const tick = () => { padKey(button); repeat.timer = setTimeout(tick, REPEAT_EVERY_MS); };
    repeat = { button, pointer: e.pointerId, timer: setTimeout(tick, REPEAT_DELAY_MS) };
    canvas.focus({ preventScroll: true });
  });
  for (const type of ['pointerup', 'pointercancel', 'pointerleave']) {
    pad.addEventListener(type, (e) => { if (repeat && repeat.pointer === e.pointerId) stopRepeat(); });
  }
  // From the keyboard a pad key is a button like any other (Enter or Space presses it once).
  pad.addEventListener('click', (e) => {
    const button = e.target.closest('button');
    if (button && button.dataset.code && e.detail === 0) padKey(button);
  });

  // --- The pointer -------------------------------------------------------------------------
  // Mouse, pen and finger alike, through Pointer Events on the canvas, in the picture's own
  // pixels; the program reads them from its mouse driver (the enhanced mode only). A finger
  // presses the left button once it has moved a few pixels, or when it is lifted (a tap), so
  // that a second finger can still make the touch a pinch: two fingers zoom a level for each
  // doubling or halving of their distance, around their middle (wheel notches for the
  // program). The wheel, and Ctrl+wheel (a touchpad's pinch), zoom the same way.
  const POINTER = { move: 0, down: 1, up: 2, wheel: 3 };
  const TAP_SLOP = 3;           // picture pixels a finger may move and still tap
  const touches = new Map();    // pointerId -> its pixel, for the fingers on the canvas
  let held = null;              // the finger or pen that holds the button: { id, pressed, x, y }
  let pinch = null;             // { distance, steps } while two fingers are down
  let wheelRest = 0;            // wheel movement not yet a whole notch

  function pixelOf(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    return [Math.min(canvas.width - 1, Math.max(0, x)), Math.min(canvas.height - 1, Math.max(0, y))];
  }
  function point(kind, x, y, notches) {
    if (!module || !module.velquorRunning()) return;
    call('velquor_pointer', kind, x, y, notches || 0, performance.now());
    if (module.velquorWake) module.velquorWake();
  }
  function fingers() { return [...touches.values()]; }
  function spread() {
    const [a, b] = fingers();
    return { distance: Math.hypot(a[0] - b[0], a[1] - b[1]) || 1,
             middle: [Math.round((a[0] + b[0]) / 2), Math.round((a[1] + b[1]) / 2)] };
  }

  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    canvas.focus({ preventScroll: true });
    const [x, y] = pixelOf(e);
    if (e.pointerType === 'mouse') {
      if (e.button !== 0) return;
      canvas.setPointerCapture(e.pointerId);
      point(POINTER.move, x, y);
      point(POINTER.down, x, y);
      held = { id: e.pointerId, pressed: true, x, y };
      return;
    }
    canvas.setPointerCapture(e.pointerId);
    touches.set(e.pointerId, [x, y]);
    if (touches.size === 1) {
      held = { id: e.pointerId, pressed: false, x, y };
    } else if (touches.size === 2) {
      // A pinch: a press already made is let go beside where it began (a drag, not a tap).
      if (held && held.pressed) point(POINTER.up, x, y);
      held = null;
      pinch = { distance: spread().distance, steps: 0 };
    }
  });
  canvas.addEventListener('pointermove', (e) => {
    const [x, y] = pixelOf(e);
    if (touches.has(e.pointerId)) touches.set(e.pointerId, [x, y]);
    if (pinch && touches.size >= 2) {
      const { distance, middle } = spread();
      const steps = Math.round(Math.log2(distance / pinch.distance));
      if (steps !== pinch.steps) {
        point(POINTER.move, middle[0], middle[1]);
        point(POINTER.wheel, middle[0], middle[1], steps - pinch.steps);
        pinch.steps = steps;
      }
      return;
    }
    if (held && held.id === e.pointerId && !held.pressed &&
        (Math.abs(x - held.x) > TAP_SLOP || Math.abs(y - held.y) > TAP_SLOP)) {
      point(POINTER.move, held.x, held.y);
      point(POINTER.down, held.x, held.y);
      held.pressed = true;
    }
    if (!held || held.id === e.pointerId) point(POINTER.move, x, y);
  });
  function lifted(e) {
    const [x, y] = pixelOf(e);
    touches.delete(e.pointerId);
    if (touches.size < 2) pinch = null;
    if (!held || held.id !== e.pointerId) return;
    if (!held.pressed) {
      if (e.type === 'pointercancel') { held = null; return; }
      point(POINTER.move, held.x, held.y);  // a tap
      point(POINTER.down, held.x, held.y);
    }
    point(POINTER.move, x, y);
    point(POINTER.up, x, y);
    held = null;
  }
  canvas.addEventListener('pointerup', lifted);
  canvas.addEventListener('pointercancel', lifted);
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const [x, y] = pixelOf(e);
    const notch = e.deltaMode === 2 ? 1 : e.deltaMode === 1 ? 3 : e.ctrlKey ? 25 : 100;
    wheelRest += e.deltaY / notch;
    const notches = Math.trunc(wheelRest);
    if (notches === 0) return;
    wheelRest -= notches;
    point(POINTER.move, x, y);
    point(POINTER.wheel, x, y, -notches);  // down the page is towards the player: zoom out
  }, { passive: false });

  // --- Set-up ------------------------------------------------------------------------------
  function bind() {
    $('fullscreen').addEventListener('click', toggleFullscreen);
    enhancedBox.addEventListener('change', () => {
      localStorage.setItem('velquor.enhanced', enhancedBox.checked ? '1' : '0');
      if (!enhancedBox.checked && location.hash) history.replaceState(null, '', location.pathname + location.search);
      restart();
    });
    padBox.addEventListener('change', () => {
      localStorage.setItem('velquor.pad', padBox.checked ? '1' : '0');
      pad.hidden = !padBox.checked;
      document.body.classList.toggle('with-pad', padBox.checked);
    });
    window.addEventListener('hashchange', restart);
    for (const [button, input] of [['import-folder', 'import'], ['import-some', 'import-files']]) {
      $(button).addEventListener('click', () => $(input).click());
      $(input).addEventListener('change', (e) => {
        const files = [...e.target.files].map((f) => [f.webkitRelativePath || f.name, f]);
        e.target.value = '';
        importFiles(files);
      });
    }
    for (const b of document.querySelectorAll('[data-action="import"]')) {
      b.addEventListener('click', () => $('import').click());
    }
    for (const b of document.querySelectorAll('[data-action="samples"]')) b.addEventListener('click', makeSamples);
    $('notice-close').addEventListener('click', () => { closeNotice(); canvas.focus(); });
    stage.addEventListener('dragover', (e) => { e.preventDefault(); stage.classList.add('dragging'); });
    stage.addEventListener('dragleave', () => stage.classList.remove('dragging'));
    stage.addEventListener('drop', async (e) => {
      e.preventDefault();
      stage.classList.remove('dragging');
      const files = [];
      for (const item of [...e.dataTransfer.items]) {
        const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
        if (entry) await entryFiles(entry, '', files);
      }
      importFiles(files);
    });
    for (const button of document.querySelectorAll('[data-remove]')) {
      button.addEventListener('click', () => remove(button));
    }
    $('export').addEventListener('click', exportMap);
  }

  // Offline use: the service worker keeps the page's files (not from a file on disk). It is
  // registered once the program shows its first picture, so that its copying of the files
  // never delays the start.
  let workerAsked = false;
  function registerWorker() {
    if (workerAsked || !('serviceWorker' in navigator) || location.protocol === 'file:' || document.body.dataset.single) return;
    workerAsked = true;
    navigator.serviceWorker.register('velquor-sw.js').catch((e) => console.warn('no offline copy:', e));
  }

  async function main() {
    enhancedBox.checked = localStorage.getItem('velquor.enhanced') === '1';
    padBox.checked = localStorage.getItem('velquor.pad') === '1' ||
                     (localStorage.getItem('velquor.pad') === null && matchMedia('(pointer: coarse)').matches);
    pad.hidden = !padBox.checked;
    document.body.classList.toggle('with-pad', padBox.checked);
    // On a touch screen the pad can be folded away: the map answers to the finger.
    const fold = $('padfold');
    const folded = (on) => {
      pad.classList.toggle('folded', on);
      document.body.classList.toggle('pad-folded', on);
      fold.setAttribute('aria-expanded', on ? 'false' : 'true');
      fold.setAttribute('aria-label', on ? 'Show the touch keys' : 'Fold the touch keys away');
      fold.title = on ? 'Show the touch pad' : 'Fold the touch pad away (the map answers to the finger)';
    };
    folded(localStorage.getItem('velquor.padfolded') === '1');
    fold.addEventListener('click', () => {
      const on = !pad.classList.contains('folded');
      localStorage.setItem('velquor.padfolded', on ? '1' : '0');
      folded(on);
    });
    label();

    const settings = {
      velquorPresent: present,
      velquorFirstLit: () => { figures.firstLitMs = performance.now(); setTimeout(registerWorker, 0); },
      velquorHalted: (frame, resume) => { if (onHalt) onHalt(frame, resume); },
      velquorNotice: notice,
      velquorShowing: (what) => { showing = what; label(); },
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
    };
    // The single file carries the module's code inside itself.
    if (window.VelquorWasm) settings.wasmBinary = window.VelquorWasm();
    module = await VelquorModule(settings);
    module.FS.mkdir('/store');
    module.FS.mount(module.FS.filesystems.IDBFS, {}, '/store');
    await sync(true);
    mkdirs(ROOT);

    bind();
    showStored();
    if (testMode) registerWorker();

    // What tests and the benchmark use: a key-script run that stops at given retraces.
    window.velquorPage = {
      figures,
      module,
      stats() {
        const out = module._malloc(24);
        module._velquor_stats(out);
        const v = new Float64Array(module.HEAPU8.buffer, out, 3);
        const s = { retraces: v[0], presented: v[1], dropped: v[2] };
        module._free(out);
        return s;
      },
      // Runs `options` with `keyScript` and calls `atStop(frame)` at each retrace of `stops`
      // (ascending) with its picture on the canvas. A run in progress is ended first.
      async runScript(options, keyScript, stops, atStop) {
        let index = 0;
        const done = new Promise((resolve) => {
          onHalt = async (frame, resume) => {
            await atStop(frame);
            ++index;
            if (index >= stops.length) { resolve(frame); return; }
            call('velquor_set_stop', stops[index]);
            resume();
          };
        });
        const ran = runProgram(options, keyScript, stops[0]);
        return Promise.race([done, ran.then((r) => {
          if (r.status !== null) throw new Error('the run ended: ' + r.status + ' ' + r.said);
          return new Promise(() => {});
        })]);
      },
      screenshot,
      exportMap,
      importFiles,
      makeSamples,
      showStored,
      message,
    };
    if (!testMode) start();
    else say('Ready for a test.');
    document.body.dataset.ready = '1';
  }

  main().catch((e) => { say('The page could not start: ' + e); console.error(e); });
})();
