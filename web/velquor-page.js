// The page around the program: the canvas it draws on, the keyboard, the pointer and the touch
// pad, the player's files (kept in IndexedDB), links to places, screenshots and exports.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  // desynchronized: the canvas hands its frames to the browser's compositor by itself instead
  // of through the page's own rendering of each frame, which costs the browser less work for
  // a picture that changes 70 times a second. What the canvas holds is the same.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const stage = document.getElementById('stage');
  const statusLine = document.getElementById('status');
  const messages = document.getElementById('messages');
  const listing = document.getElementById('listing');
  const enhancedBox = document.getElementById('enhanced');
  const padBox = document.getElementById('showpad');
  const pad = document.getElementById('pad');
  const query = new URLSearchParams(location.search);
  const testMode = query.has('test');

  const ROOT = '/store/root';
  const figures = { presented: 0, firstLitMs: -1 };
  let module = null;
  let running = false;
  let onHalt = null;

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

  // --- Files -------------------------------------------------------------------------------
  function sync(populate) {
    return new Promise((resolve, reject) => {
      module.FS.syncfs(populate, (error) => (error ? reject(error) : resolve()));
    });
  }

  // Calls an export of the module with numbers and strings (copied into its memory for the
  // call). Not through ccall: while the program waits, ccall would hand back a promise.
  function raw(name, args) {
    const held = [];
    const values = args.map((a) => {
      if (typeof a === 'number') return a;
      const size = module.lengthBytesUTF8(a) + 1;
      const at = module._malloc(size);
      module.stringToUTF8(a, at, size);
      held.push(at);
      return at;
    });
    try {
      return module['_' + name](...values);
    } finally {
      for (const at of held) module._free(at);
    }
  }
  function call(name, ...args) { return raw(name, args); }
  function text(name, ...args) { return module.UTF8ToString(raw(name, args)); }
  function message() { return text('velquor_message'); }

  function showListing() {
    call('velquor_list');
    listing.textContent = message();
  }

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
  // top-level folder of the upload is one game folder; loose files form one together.
  async function importFiles(files) {
    if (files.length === 0) return;
    say('Importing ' + files.length + ' files…');
    const base = '/import';
    removeTree(base);
    const dirs = new Set();
    for (const [path, file] of files) {
      const parts = path.split('/').filter((p) => p && p !== '.' && p !== '..');
      if (parts.length === 0) continue;
      if (parts.length === 1) parts.unshift('files');
      dirs.add(base + '/' + parts[0]);
      const full = base + '/' + parts.join('/');
      mkdirs(full.slice(0, full.lastIndexOf('/')));
      module.FS.writeFile(full, new Uint8Array(await file.arrayBuffer()));
    }
    const status = call('velquor_import', [...dirs].join('\n'));
    const said = message();
    removeTree(base);
    if (status !== 0) {
      tell(said);
      say('The import failed; your stored data is as it was.');
      showListing();
      return;
    }
    await sync(false);
    sessionStorage.setItem('velquor.said', said);
    location.reload();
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
    const said = message();
    if (status !== 0) {
      tell(said);
      say('The sample maps could not be written.');
      return;
    }
    await sync(false);
    sessionStorage.setItem('velquor.said', said);
    location.reload();
  }

  async function remove(folder) {
    const what = folder ? folder : 'all your stored maps';
    if (!confirm('Remove ' + what + ' from this browser?')) return;
    if (call('velquor_remove', folder) !== 0) {
      tell('Could not remove ' + what + '.');
      return;
    }
    await sync(false);
    location.reload();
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
    const name = document.getElementById('export-map').value;
    const zoom = Number(document.getElementById('export-zoom').value);
    say('Exporting ' + name + '…');
    if (call('velquor_export', name, zoom) !== 0) {
      tell(message());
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
  const PAGE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home',
                             'End', 'Space', 'Tab', 'Backspace', 'F12', 'F11']);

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

  document.addEventListener('keydown', (e) => {
    const target = e.target;
    if (target && (target.tagName === 'INPUT' || target.tagName === 'SELECT' || target.tagName === 'TEXTAREA') &&
        target.type !== 'checkbox') return;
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
    if (!running && !testMode && module) {
      e.preventDefault();
      location.reload();  // the program has ended: a key starts it again
      return;
    }
    const bios = typeKey(e.code, e.key, modifiers(e));
    if (bios !== 0 || PAGE_KEYS.has(e.code)) e.preventDefault();
  });

  // The touch pad gives the keys of the keypad with NumLock off, as a keyboard would.
  pad.addEventListener('pointerdown', (e) => {
    const button = e.target.closest('button');
    if (!button || !button.dataset.code) return;
    e.preventDefault();
    typeKey(button.dataset.code, button.dataset.key || 'Unidentified', 0);
    stage.focus();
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
    if (!module || !running) return;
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
    stage.focus();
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

  // --- Starting the program ----------------------------------------------------------------
  function optionsFromPage() {
    const link = text('velquor_link', location.hash);
    const problem = message();
    const options = link.split('\n').filter(Boolean);
    if (enhancedBox.checked && !options.includes('--enhanced')) options.unshift('--enhanced');
    return { options, problem };
  }

  async function runProgram(options, keyScript, stopAt) {
    running = true;
    const status = await module.ccall('velquor_run', 'number', ['string', 'string', 'number'],
                                      [options.join('\n'), keyScript || '', stopAt || 0], { async: true });
    running = false;
    return { status, said: message() };
  }

  async function start() {
    const { options, problem } = optionsFromPage();
    if (problem) tell('This link does not open a place: ' + problem);
    document.body.classList.toggle('enhanced', options.includes('--enhanced'));
    say(options.length ? 'Running: velquor ' + options.join(' ') : 'Running.');
    stage.focus();
    const { status, said } = await runProgram(options, '', 0);
    if (status === 2) {
      tell(said);
      say('The link could not be followed; press a key to start the menu.');
      history.replaceState(null, '', location.pathname + location.search);
      return;
    }
    if (said) tell(said);
    say(status === 0 ? 'The program has ended. Press a key to start it again.'
                     : 'The program stopped. Press a key to start it again.');
  }

  // --- Set-up ------------------------------------------------------------------------------
  async function main() {
    enhancedBox.checked = localStorage.getItem('velquor.enhanced') === '1';
    padBox.checked = localStorage.getItem('velquor.pad') === '1' ||
                     (localStorage.getItem('velquor.pad') === null && matchMedia('(pointer: coarse)').matches);
    pad.hidden = !padBox.checked;
    const fold = document.getElementById('padfold');
    const folded = (on) => {
      pad.classList.toggle('folded', on);
      fold.setAttribute('aria-expanded', on ? 'false' : 'true');
      fold.title = on ? 'Show the touch pad' : 'Fold the touch pad away (the map answers to the finger)';
    };
    folded(localStorage.getItem('velquor.padfolded') === '1');
    fold.addEventListener('click', () => {
      const on = !pad.classList.contains('folded');
      localStorage.setItem('velquor.padfolded', on ? '1' : '0');
      folded(on);
    });

    module = await VelquorModule({
      velquorPresent: present,
      velquorFirstLit: () => { figures.firstLitMs = performance.now(); },
      velquorHalted: (frame, resume) => { if (onHalt) onHalt(frame, resume); },
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
    });
    module.FS.mkdir('/store');
    module.FS.mount(module.FS.filesystems.IDBFS, {}, '/store');
    await sync(true);
    mkdirs(ROOT);

    const maps = document.getElementById('export-map');
    for (const name of text('velquor_maps').split('\n').filter(Boolean)) {
      const option = document.createElement('option');
      option.value = option.textContent = name;
      maps.appendChild(option);
    }
    const said = sessionStorage.getItem('velquor.said');
    if (said) {
      sessionStorage.removeItem('velquor.said');
      listing.textContent = said;
      document.getElementById('data').open = true;
    }

    document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
    enhancedBox.addEventListener('change', () => {
      localStorage.setItem('velquor.enhanced', enhancedBox.checked ? '1' : '0');
      location.reload();
    });
    padBox.addEventListener('change', () => {
      localStorage.setItem('velquor.pad', padBox.checked ? '1' : '0');
      pad.hidden = !padBox.checked;
    });
    window.addEventListener('hashchange', () => location.reload());
    for (const id of ['import', 'import-files']) {
      document.getElementById(id).addEventListener('change', (e) => {
        const files = [...e.target.files].map((f) => [f.webkitRelativePath || f.name, f]);
        e.target.value = '';
        importFiles(files);
      });
    }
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
    document.getElementById('samples').addEventListener('click', makeSamples);
    document.getElementById('data').addEventListener('toggle', (e) => { if (e.target.open && !said) showListing(); });
    for (const button of document.querySelectorAll('[data-remove]')) {
      button.addEventListener('click', () => remove(button.dataset.remove));
    }
    document.getElementById('export').addEventListener('click', exportMap);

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
      // (ascending) with its picture on the canvas.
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
        return Promise.race([done, ran.then((r) => { throw new Error('the run ended: ' + r.status + ' ' + r.said); })]);
      },
      // Starts the program as a visit does (paced to real time, keys and the pointer from the
      // page), with `options`.
      startPaced(options) { runProgram(options, '', 0); },
      screenshot,
      exportMap,
      importFiles,
      makeSamples,
      showListing,
      message,
    };
    if (!testMode) start();
    say(testMode ? 'Ready for a test.' : statusLine.textContent);
    document.body.dataset.ready = '1';
  }

  main().catch((e) => { say('The page could not start: ' + e); console.error(e); });
})();
