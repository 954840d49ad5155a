// The page's service worker: it keeps a copy of every file of the page, so that a page loaded
// once starts again without a network (a phone on a train). Each file still comes from the
// network first, so a rebuilt or updated page is seen at once; the copy answers only when the
// network does not. The page sends the addresses of the files it loaded before this worker
// took it over, which are copied from the browser's cache.
"use strict";

const copies = "lilyhop-page";

self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", event => event.waitUntil(self.clients.claim()));

function ours(address) {
    return new URL(address).origin === self.location.origin;
}

async function keep(request, response) {
    if (response.ok && response.status === 200) {
        const cache = await caches.open(copies);
        await cache.put(request, response);
    }
}

self.addEventListener("fetch", event => {
    const request = event.request;
    if (request.method !== "GET" || !ours(request.url)) {
        return;
    }
    event.respondWith(
        fetch(request).then(
            response => {
                event.waitUntil(keep(request, response.clone()));
                return response;
            },
            async failure => {
                const copy = await caches.match(request, { ignoreSearch: true });
                if (copy) {
                    return copy;
                }
                throw failure;
            },
        ),
    );
});

self.addEventListener("message", event => {
    const addresses = Array.isArray(event.data) ? event.data.filter(ours) : [];
    event.waitUntil(
        Promise.all(
            addresses.map(address =>
                fetch(address).then(
                    response => keep(address, response),
                    () => {},
                ),
            ),
        ),
    );
});
