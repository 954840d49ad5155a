// Serves a folder over HTTP, for the page (./run web) and its tests, on 127.0.0.1 unless
// told another address. Files only, by GET and HEAD: a path that does not decode is a bad
// request; one whose file, links resolved, lies outside the folder, or that names no file
// in it, is not found. Bodies go gzipped to a browser that takes gzip, with validators, so
// that a page loaded once starts again from the browser's cache.
//   node web/serve.mjs FOLDER [PORT [ADDRESS]]
import { open, realpath } from "node:fs/promises";
import { realpathSync } from "node:fs";
import { STATUS_CODES, createServer } from "node:http";
import { extname, join, sep } from "node:path";
import { pipeline } from "node:stream";
import { pathToFileURL } from "node:url";
import { createGzip } from "node:zlib";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    // A browser takes a style sheet only as text/css.
    ".css": "text/css; charset=utf-8",
    // The browser compiles a module while it downloads only when it comes as application/wasm.
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".svg": "image/svg+xml",
    ".png": "image/png",
};

// Starts serving; resolves to the server once it listens (port 0: one the system picks).
export function serve(folder, port = 0, address = "127.0.0.1") {
    const root = realpathSync(folder);
    const inside = root.endsWith(sep) ? root : root + sep;
    const server = createServer((request, response) => {
        answer(root, inside, request, response).catch(error => {
            console.error(`serve.mjs: ${request.url}: ${error.message}`);
            if (response.headersSent) {
                response.destroy();
            } else {
                respondWith(response, 500);
            }
        });
    });
    return new Promise((done, fail) => {
        server.once("error", fail);
        server.listen(port, address, () => {
            // Later errors (a connection not accepted for want of file descriptors) are
            // told, and serving goes on.
            server.off("error", fail);
            server.on("error", error => console.error(`serve.mjs: ${error.message}`));
            done(server);
        });
    });
}

// root: the folder's real path; inside: how the real paths of the files in it start.
async function answer(root, inside, request, response) {
    if (request.method !== "GET" && request.method !== "HEAD") {
        respondWith(response, 405, { Allow: "GET, HEAD" });
        return;
    }
    const segments = pathSegments(request.url);
    if (!segments) {
        respondWith(response, 400);
        return;
    }
    const path = segments.length === 1 && segments[0] === "" ? ["lilyhop.html"] : segments;
    if (path.at(-1) === "") {
        respondWith(response, 404); // a folder's path
        return;
    }
    let file;
    try {
        file = await realpath(join(root, ...path));
    } catch {
        respondWith(response, 404);
        return;
    }
    if (!file.startsWith(inside)) {
        respondWith(response, 404);
        return;
    }
    // Opened once and read from the same handle, so the file checked is the file sent.
    let handle;
    try {
        handle = await open(file);
    } catch {
        respondWith(response, 404);
        return;
    }
    try {
        await send(handle, file, request, response);
    } catch (error) {
        await handle.close();
        throw error;
    }
}

async function send(handle, file, request, response) {
    const stats = await handle.stat();
    if (!stats.isFile()) {
        await handle.close();
        respondWith(response, 404);
        return;
    }
    // One tag for both encodings of a file: weak, as they differ in bytes.
    const tag = `W/"${stats.size.toString(16)}-${Math.floor(stats.mtimeMs).toString(16)}"`;
    const headers = {
        "Content-Type": types[extname(file)] ?? "application/octet-stream",
        // Kept, but asked again each time: a rebuilt page is seen at once.
        "Cache-Control": "no-cache",
        ETag: tag,
        "Last-Modified": stats.mtime.toUTCString(),
        Vary: "Accept-Encoding",
    };
    if (unchanged(request.headers, tag, stats.mtime)) {
        await handle.close();
        response.writeHead(304, headers).end();
        return;
    }
    const gzip = takesGzip(request.headers["accept-encoding"]);
    if (gzip) {
        headers["Content-Encoding"] = "gzip";
    } else {
        headers["Content-Length"] = stats.size;
    }
    response.writeHead(200, headers);
    if (request.method === "HEAD") {
        await handle.close();
        response.end();
        return;
    }
    const streams = [handle.createReadStream(), ...(gzip ? [createGzip()] : []), response];
    pipeline(...streams, error => {
        // A read error, or a browser that went away: the answer is cut short, the server
        // stays up.
        if (error && error.code !== "ERR_STREAM_PREMATURE_CLOSE") {
            console.error(`serve.mjs: ${file}: ${error.message}`);
        }
    });
}

// The request target's path as decoded segments, or null when it is no path that can
// name a file: not starting with "/" (after the scheme and host of an absolute target), a
// malformed %-encoding, or an encoded "/" or NUL.
function pathSegments(target) {
    const path = target.replace(/^https?:\/\/[^/?]*/i, "").split("?", 1)[0] || "/";
    if (!path.startsWith("/")) {
        return null;
    }
    const segments = [];
    for (const raw of path.split("/").slice(1)) {
        let segment;
        try {
            segment = decodeURIComponent(raw);
        } catch {
            return null;
        }
        if (segment.includes("/") || segment.includes("\0")) {
            return null;
        }
        segments.push(segment);
    }
    return segments;
}

// Whether the browser's copy is current: its tag (If-None-Match), or else its date
// (If-Modified-Since, to the second).
function unchanged(headers, tag, modified) {
    const tags = headers["if-none-match"];
    if (tags !== undefined) {
        const bare = value => value.trim().replace(/^W\//, "");
        return tags.split(",").some(value => value.trim() === "*" || bare(value) === bare(tag));
    }
    const since = Date.parse(headers["if-modified-since"] ?? "");
    return !Number.isNaN(since) && Math.floor(modified.getTime() / 1000) * 1000 <= since;
}

// Whether an Accept-Encoding header takes gzip: named, or through "*", without q=0.
function takesGzip(header = "") {
    let anything = false;
    for (const item of header.split(",")) {
        const [coding, ...parameters] = item.split(";").map(part => part.trim().toLowerCase());
        const quality = parameters.find(parameter => parameter.startsWith("q="));
        const taken = quality === undefined || Number(quality.slice(2)) > 0;
        if (coding === "gzip" || coding === "x-gzip") {
            return taken;
        }
        if (coding === "*") {
            anything = taken;
        }
    }
    return anything;
}

function respondWith(response, status, headers = {}) {
    response
        .writeHead(status, { "Content-Type": "text/plain; charset=utf-8", ...headers })
        .end(`${status} ${STATUS_CODES[status]}\n`);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
    const [folder, port = "8080", address = "127.0.0.1"] = process.argv.slice(2);
    if (!folder || !/^\d+$/.test(port) || Number(port) > 65535) {
        console.error("usage: node serve.mjs FOLDER [PORT [ADDRESS]]");
        process.exit(2);
    }
    try {
        const server = await serve(folder, Number(port), address);
        const host = address.includes(":") ? `[${address}]` : address;
        console.log(`Lilyhop is served at http://${host}:${server.address().port}/lilyhop.html`);
    } catch (error) {
        console.error(`serve.mjs: cannot serve ${folder} on ${address}, port ${port}: ` + error.message);
        process.exit(1);
    }
}
