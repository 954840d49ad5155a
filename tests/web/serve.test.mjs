// The page's server, web/serve.mjs, on a folder of its own beside a file it must never
// serve: what it answers to paths that try to leave the folder, to malformed ones, to
// links out and in, to folders, missing files and methods it does not take; gzip and the
// browser's cache; and a file whose reading fails. The server runs in this process, so a
// request that ended it would end the test.
//   node --test tests/web/serve.test.mjs
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, utimesSync, writeFileSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { gunzipSync } from "node:zlib";
import { serve } from "../../web/serve.mjs";

// Sends a request with the target exactly as given (a client's URL parser would tidy the
// dots and encodings away) and resolves to its answer.
function ask(server, target, { method = "GET", headers = {} } = {}) {
    return new Promise((done, fail) => {
        const request = httpRequest(
            { host: "127.0.0.1", port: server.address().port, path: target, method, headers, agent: false },
            response => {
                const chunks = [];
                response.on("data", chunk => chunks.push(chunk));
                response.on("error", fail);
                response.on("end", () =>
                    done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }),
                );
            },
        );
        request.on("error", fail);
        request.end();
    });
}

describe("the page's server", () => {
    const page = "<!doctype html><title>Lilyhop</title>" + "<p>a lily pad</p>".repeat(200);
    const wasm = Buffer.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);
    let base;
    let server;

    before(async () => {
        // base/secret.txt outside; base/site/ served.
        base = mkdtempSync(join(tmpdir(), "lilyhop-serve-"));
        const site = join(base, "site");
        mkdirSync(join(site, "sub"), { recursive: true });
        writeFileSync(join(base, "secret.txt"), "outside the folder\n");
        writeFileSync(join(site, "lilyhop.html"), page);
        writeFileSync(join(site, "lilyhop.wasm"), wasm);
        writeFileSync(join(site, "lilyhop.js"), "console.log('kaeru');\n");
        writeFileSync(join(site, "touch.css"), "#pad { color: #fd4; }\n");
        symlinkSync("lilyhop.html", join(site, "link-in.html"));
        symlinkSync("../lilyhop.html", join(site, "sub", "up.html"));
        symlinkSync("../secret.txt", join(site, "link-out.txt"));
        symlinkSync(join(base, "secret.txt"), join(site, "absolute-link-out.txt"));
        symlinkSync("..", join(site, "folder-out"));
        server = await serve(site);
    });

    after(() => {
        server.close();
        rmSync(base, { recursive: true, force: true });
    });

    it("listens on 127.0.0.1 unless told otherwise", () => {
        assert.equal(server.address().address, "127.0.0.1");
    });

    const html = "text/html; charset=utf-8";
    const cases = [
        // [what, method, target, status, type, body]
        ["the page at /", "GET", "/", 200, html, page],
        ["the page", "GET", "/lilyhop.html", 200, html, page],
        ["a query ignored", "GET", "/lilyhop.js?v=2", 200, "text/javascript; charset=utf-8"],
        ["wasm as application/wasm", "GET", "/lilyhop.wasm", 200, "application/wasm", wasm],
        // A browser ignores a style sheet sent as anything else.
        ["a style sheet as text/css", "GET", "/touch.css", 200, "text/css; charset=utf-8"],
        ["an absolute target", "GET", "http://127.0.0.1/lilyhop.html", 200, html, page],
        ["dots out", "GET", "/../secret.txt", 404],
        ["encoded dots out", "GET", "/%2e%2e/secret.txt", 404],
        ["encoded dots, upper case", "GET", "/sub/%2E%2E/%2E%2E/secret.txt", 404],
        ["encoded dots that stay inside", "GET", "/sub/%2e%2E/lilyhop.html", 200, html, page],
        ["an encoded slash out", "GET", "/..%2Fsecret.txt", 400],
        ["an encoded slash inside", "GET", "/sub%2Fup.html", 400],
        ["an absolute path", "GET", "/etc/passwd", 404],
        ["an absolute path after //", "GET", "//etc/passwd", 404],
        ["an encoded absolute path", "GET", "/%2Fetc%2Fpasswd", 400],
        ["an absolute target outside", "GET", "http://127.0.0.1/../secret.txt", 404],
        ["a link in", "GET", "/link-in.html", 200, html, page],
        ["a link in from a subfolder", "GET", "/sub/up.html", 200, html, page],
        ["a link out", "GET", "/link-out.txt", 404],
        ["an absolute link out", "GET", "/absolute-link-out.txt", 404],
        ["a file through a folder link out", "GET", "/folder-out/secret.txt", 404],
        ["a truncated encoding", "GET", "/%E0%A4%A", 400],
        ["a lone %", "GET", "/%", 400],
        ["no hex digits", "GET", "/%zz.html", 400],
        ["overlong dots", "GET", "/%C0%AE%C0%AE/secret.txt", 400],
        ["an encoded NUL", "GET", "/lilyhop.html%00.txt", 400],
        ["a missing file", "GET", "/missing.html", 404],
        ["a file taken for a folder", "GET", "/lilyhop.html/", 404],
        ["a folder", "GET", "/sub", 404],
        ["a folder with its slash", "GET", "/sub/", 404],
        ["a target that is no path", "GET", "lilyhop.html", 400],
        ["HEAD", "HEAD", "/lilyhop.wasm", 200, "application/wasm", ""],
        ["HEAD of a missing file", "HEAD", "/missing.html", 404],
        ["POST", "POST", "/lilyhop.html", 405],
        ["POST to a missing file", "POST", "/missing.html", 405],
        ["PUT", "PUT", "/lilyhop.html", 405],
    ];
    for (const [what, method, target, status, type, body] of cases) {
        it(`${what}: ${method} ${target} -> ${status}`, async () => {
            const answer = await ask(server, target, { method });
            assert.equal(answer.status, status);
            if (type !== undefined) {
                assert.equal(answer.headers["content-type"], type);
            }
            if (body !== undefined) {
                assert.deepEqual(answer.body, Buffer.from(body));
            }
            if (status === 200 && method === "HEAD") {
                assert.equal(answer.headers["content-length"], String(wasm.length));
            }
            if (status === 405) {
                assert.equal(answer.headers.allow, "GET, HEAD");
            }
        });
    }

    it("gzips for a browser that takes it, and only then", async () => {
        const encodings = [
            ["gzip, deflate, br", true],
            ["br;q=1.0, gzip;q=0.8", true],
            ["*", true],
            ["gzip;q=0, deflate", false],
            ["identity", false],
            [undefined, false],
        ];
        for (const [accepted, gzipped] of encodings) {
            const headers = accepted === undefined ? {} : { "Accept-Encoding": accepted };
            const answer = await ask(server, "/lilyhop.html", { headers });
            assert.equal(answer.status, 200, accepted);
            assert.equal(answer.headers.vary, "Accept-Encoding");
            if (gzipped) {
                assert.equal(answer.headers["content-encoding"], "gzip", accepted);
                assert.ok(answer.body.length < page.length / 4, `${accepted}: ${answer.body.length} bytes`);
                assert.equal(gunzipSync(answer.body).toString(), page, accepted);
            } else {
                assert.equal(answer.headers["content-encoding"], undefined, accepted);
                assert.equal(answer.body.toString(), page, accepted);
            }
        }
    });

    it("lets the browser keep a file until it changes", async () => {
        const file = join(base, "site", "lilyhop.js");
        const first = await ask(server, "/lilyhop.js");
        const { etag, "last-modified": modified } = first.headers;
        assert.ok(etag && modified, JSON.stringify(first.headers));

        for (const headers of [
            { "If-None-Match": etag },
            { "If-None-Match": `"other", ${etag}` },
            { "If-Modified-Since": modified },
        ]) {
            const again = await ask(server, "/lilyhop.js", { headers });
            assert.equal(again.status, 304, JSON.stringify(headers));
            assert.equal(again.body.length, 0);
            assert.equal(again.headers.etag, etag);
        }
        const stale = await ask(server, "/lilyhop.js", { headers: { "If-None-Match": '"other"' } });
        assert.equal(stale.status, 200);

        // Rebuilt a minute later: the old tag and date no longer hold.
        writeFileSync(file, "console.log('masu');\n");
        const later = new Date(Date.parse(modified) + 60_000);
        utimesSync(file, later, later);
        for (const headers of [{ "If-None-Match": etag }, { "If-Modified-Since": modified }]) {
            const changed = await ask(server, "/lilyhop.js", { headers });
            assert.equal(changed.status, 200, JSON.stringify(headers));
            assert.equal(changed.body.toString(), "console.log('masu');\n");
            assert.notEqual(changed.headers.etag, etag);
        }
    });

    it("stays up when reading a file fails", async () => {
        // /proc/self/mem is a file whose reading from its start fails with EIO.
        const proc = await serve("/proc/self");
        try {
            for (const headers of [{}, { "Accept-Encoding": "gzip" }]) {
                await ask(proc, "/mem", { headers }).catch(() => {});
            }
            assert.equal((await ask(proc, "/status", { method: "HEAD" })).status, 200);
        } finally {
            proc.close();
        }
    });
});
