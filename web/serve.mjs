// Serves a folder over HTTP on 127.0.0.1 only, for the page (./run web) and its tests. Files
// only: a path that leaves the folder, or names no file in it, is not found.
//   node web/serve.mjs FOLDER [PORT]
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".svg": "image/svg+xml",
};

// Starts serving; resolves to the server once it listens (port 0: one the system picks).
export function serve(folder, port = 0) {
    const root = resolve(folder);
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
        const file = resolve(join(root, path === "/" ? "lilyhop.html" : path));
        let found = false;
        try {
            found = (file === root || file.startsWith(root + sep)) && statSync(file).isFile();
        } catch {
            found = false;
        }
        if (!found || (request.method !== "GET" && request.method !== "HEAD")) {
            response.writeHead(found ? 405 : 404).end();
            return;
        }
        response.writeHead(200, {
            "Content-Type": types[extname(file)] ?? "application/octet-stream",
            "Cache-Control": "no-cache",
        });
        if (request.method === "HEAD") {
            response.end();
        } else {
            createReadStream(file).pipe(response);
        }
    });
    return new Promise((done, fail) => {
        server.once("error", fail);
        server.listen(port, "127.0.0.1", () => done(server));
    });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
    const [folder, port] = process.argv.slice(2);
    if (!folder) {
        console.error("usage: node serve.mjs FOLDER [PORT]");
        process.exit(2);
    }
    const server = await serve(folder, Number(port ?? 8080));
    console.log(`Lilyhop is served at http://127.0.0.1:${server.address().port}/lilyhop.html`);
}
