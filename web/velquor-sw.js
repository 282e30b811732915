// The page's offline copy. The build writes the list of the page's files with the SHA-256 of
// each (FILES below) and so gives every build a worker of its own: a new build installs a new
// worker, which fetches all of its files afresh, checks each against its sum and keeps them
// in a cache of its own; only when every file is there and right does it take over (once no
// page of the old build is open), and it then drops the old build's cache. A page is always
// served the files of one build, never a mix.
'use strict';

const BUILD = /* the build */ '';
const FILES = /* the build's files */ {};
// The caches of the page at this address (another copy may live at another path of the host).
const PREFIX = 'velquor ' + self.registration.scope + ' ';
const CACHE = PREFIX + BUILD;

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // A file the browser holds already is asked after (and not sent again when unchanged);
    // one that is not this build's is fetched anew from the host.
    const fetchChecked = async (file, sum, mode) => {
      const response = await fetch(new Request(file, { cache: mode }));
      if (!response.ok) throw new Error(file + ': ' + response.status);
      const right = (await sha256(await response.clone().arrayBuffer())) === sum;
      return right ? response : null;
    };
    const fetched = await Promise.all(Object.entries(FILES).map(async ([file, sum]) => {
      const response = await fetchChecked(file, sum, 'no-cache') || await fetchChecked(file, sum, 'reload');
      if (!response) throw new Error(file + ' is not the one of this build');
      return [file, response];
    }));
    const cache = await caches.open(CACHE);
    await Promise.all(fetched.map(([file, response]) => cache.put(file, response)));
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(request, { ignoreSearch: true }) ||
                (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
    return hit || fetch(request);
  })());
});
