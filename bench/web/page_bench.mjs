// The page's benchmarks, each against a peer in the same run, in Debian's Chromium:
//   weight    the page's files as transferred compressed (gzip -9 and brotli), against the
//             peer page of a minimal SDL program on the same libraries;
//   start-up  the time from navigation to the first frame on the canvas, and the bytes
//             transferred before it, against the peer page, built and served the same way
//             (medians of alternating runs, cache empty): on a link shaped as a phone's on a
//             good mobile network (Chromium's network emulation: 9 Mbit/s down, 1.5 Mbit/s
//             up, 40 ms latency) and on 127.0.0.1 as it is; the game also on an emulated
//             phone's touch screen, which fetches its touch title besides;
//   frames    presents a second on the title and in play, against the browser's own rate
//             of animation frames on an empty page;
//   gaps      the time between the page's frames over a whole game (the title, a game left
//             to itself until it ends, the result and the title again): the longest gaps
//             and the 99th percentile.
// Run it on an idle machine, after scripts/build-web --target lilyhop peer:
//   node bench/web/page_bench.mjs build-web [RUNS]
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import { launchBrowser } from "../../tests/web/browser.mjs";
import { storedFile } from "../../tests/web/storage.mjs";
import { serve } from "../../web/serve.mjs";

const [folder, runsArgument] = process.argv.slice(2);
if (!folder) {
    console.error("usage: node page_bench.mjs PAGE-FOLDER [RUNS]");
    process.exit(2);
}
const runs = Number(runsArgument ?? 7);

// The page NAME.html and the files it fetches, all named NAME.*; the icon is left out.
function weigh(name) {
    const total = { raw: 0, gzip: 0, brotli: 0 };
    const files = readdirSync(folder).filter(file => file.startsWith(`${name}.`) && !file.endsWith(".svg"));
    for (const file of files.sort()) {
        const bytes = readFileSync(join(folder, file));
        const sizes = {
            raw: bytes.length,
            gzip: gzipSync(bytes, { level: 9 }).length,
            brotli: brotliCompressSync(bytes, {
                params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
            }).length,
        };
        console.log(
            `  ${file.padEnd(18)} ${mb(sizes.raw)} raw, ${mb(sizes.gzip)} gzip, ${mb(sizes.brotli)} brotli`,
        );
        for (const key in total) {
            total[key] += sizes[key];
        }
    }
    console.log(
        `  ${name.padEnd(18)} ${mb(total.raw)} raw, ${mb(total.gzip)} gzip, ${mb(total.brotli)} brotli in all`,
    );
    return total;
}

function mb(bytes) {
    return `${(bytes / 1e6).toFixed(3)} MB`;
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values, fraction) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

// Records, in the page, when the canvas first holds a pixel that is not black, in
// milliseconds from the navigation's start (and tells benchFirstFrame, where the benchmark
// gave it), counts the animation frames the program asks for and keeps the times its
// frames ran at.
function watchPage() {
    window.benchFrames = 0;
    window.benchFrameTimes = [];
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = callback => {
        ++window.benchFrames;
        return request(time => {
            window.benchFrameTimes.push(performance.now());
            callback(time);
        });
    };
    const look = () => {
        const canvas = document.getElementById("canvas");
        if (canvas && canvas.width > 0) {
            const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            for (let i = 0; i < pixels.length; i += 4) {
                if (pixels[i] || pixels[i + 1] || pixels[i + 2]) {
                    window.firstFrameMs = performance.now();
                    window.benchFirstFrame?.();
                    return;
                }
            }
        }
        request(look);
    };
    request(look);
}

// A phone on a good mobile link, as Chromium's network emulation makes it (bytes a second).
const mobileLink = {
    offline: false,
    latency: 40,
    downloadThroughput: 9e6 / 8,
    uploadThroughput: 1.5e6 / 8,
};

// A phone's screen: touch, a mobile viewport of 390 x 844 CSS pixels at device scale 3.
const phoneScreen = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// Navigates a new browser context (an empty cache) to the address, over the link when one
// is given, on the screen when one is given: the milliseconds to the first frame, and the
// bytes transferred (as sent, so compressed) before it.
async function firstFrame(browser, address, link, screen) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    if (screen) {
        await page.setViewport(screen);
    }
    const network = await page.createCDPSession();
    await network.send("Network.enable");
    await network.send("Network.setCacheDisabled", { cacheDisabled: true });
    if (link) {
        await network.send("Network.emulateNetworkConditions", link);
    }
    // Each request's bytes so far: what arrived, or once it has finished, its whole size.
    const received = new Map();
    network.on("Network.dataReceived", event => {
        received.set(event.requestId, (received.get(event.requestId) ?? 0) + event.encodedDataLength);
    });
    network.on("Network.loadingFinished", event => {
        received.set(event.requestId, event.encodedDataLength);
    });
    let bytesBefore;
    await page.exposeFunction("benchFirstFrame", () => {
        bytesBefore = [...received.values()].reduce((sum, bytes) => sum + bytes, 0);
    });
    await page.evaluateOnNewDocument(watchPage);
    // The first frame may come before the page's load event or after it.
    await page.goto(address, { waitUntil: "domcontentloaded", timeout: 60000 });
    await page.waitForFunction(() => window.firstFrameMs !== undefined, { timeout: 60000 });
    const ms = await page.evaluate(() => window.firstFrameMs);
    await context.close();
    return { ms, bytes: bytesBefore };
}

// Alternating runs of the game and the peer on one link.
async function startUp(browser, root, what, link) {
    console.log(`start-up on ${what}, navigation to the first frame, ${runs} runs each:`);
    const game = [];
    const peer = [];
    const touch = [];
    for (let run = 0; run < runs; ++run) {
        game.push(await firstFrame(browser, `${root}/lilyhop.html`, link));
        peer.push(await firstFrame(browser, `${root}/peer.html`, link));
        touch.push(await firstFrame(browser, `${root}/lilyhop.html`, link, phoneScreen));
    }
    for (const [name, results] of [["game", game], ["peer", peer], ["game on a touch screen", touch]]) {
        const ms = results.map(result => result.ms);
        const bytes = results.map(result => result.bytes);
        console.log(`  ${name} ${ms.map(Math.round).join(" ")} ms, median ${Math.round(median(ms))}; ` +
            `${mb(median(bytes))} transferred before it (median)`);
    }
    const ratio = median(game.map(result => result.ms)) / median(peer.map(result => result.ms));
    console.log(`  game / peer ${ratio.toFixed(2)} (aim: at most 1.5)`);
}

// The gaps between the page's frames over a whole game: the title for 3 seconds, a game
// started and left to itself until it ends (the river carries the masu off, or the time is
// up), 3 seconds of the result, and the title again for 3 seconds.
async function frameGaps(browser, root) {
    console.log("gaps between frames, over a whole game:");
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(watchPage);
    await page.goto(`${root}/lilyhop.html`);
    await page.waitForFunction(() => window.firstFrameMs !== undefined, { timeout: 60000 });
    const firstFrameAt = await page.evaluate(() => window.firstFrameMs);
    const press = async key => {
        await page.keyboard.down(key);
        await sleep(150);
        await page.keyboard.up(key);
    };
    await sleep(3000);
    await press("Enter");
    for (let waited = 0; waited < 90 && (await storedFile(page, "last.replay")) === null; ++waited) {
        await sleep(1000);
    }
    await sleep(3000);
    await press("Enter");
    await sleep(3000);
    const times = (await page.evaluate(() => window.benchFrameTimes)).filter(time => time >= firstFrameAt);
    await context.close();
    const gaps = times.slice(1).map((time, i) => ({ at: times[i], ms: time - times[i] }));
    const longest = [...gaps].sort((a, b) => b.ms - a.ms).slice(0, 5);
    console.log(`  ${gaps.length} gaps over ${((times.at(-1) - times[0]) / 1000).toFixed(1)} s; ` +
        `99th percentile ${percentile(gaps.map(gap => gap.ms), 0.99).toFixed(1)} ms; ` +
        `over 25 ms: ${gaps.filter(gap => gap.ms > 25).length}`);
    console.log(`  longest: ${longest.map(gap => `${gap.ms.toFixed(0)} ms at ${((gap.at - firstFrameAt) / 1000).toFixed(2)} s`).join(", ")}` +
        " (after the first frame)");
}

// Animation frames asked for a second, over 5 seconds.
async function frameRate(page) {
    const before = await page.evaluate(() => window.benchFrames);
    const start = Date.now();
    await sleep(5000);
    const after = await page.evaluate(() => window.benchFrames);
    return ((after - before) * 1000) / (Date.now() - start);
}

console.log("weight, as transferred compressed:");
const game = weigh("lilyhop");
const peer = weigh("peer");
console.log(
  `  the game's page is ${mb(game.gzip)} gzip (aim: under 4 MB), ${mb(game.gzip - peer.gzip)} more than the peer`,
);

const server = await serve(folder);
const root = `http://127.0.0.1:${server.address().port}`;
const browser = await launchBrowser();
try {
    await startUp(browser, root, "a shaped mobile link (9 Mbit/s, 40 ms)", mobileLink);
    await startUp(browser, root, "127.0.0.1", null);

    console.log("frames a second:");
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(watchPage);
    await page.goto(`${root}/peer.html`);
    await page.setContent("<!doctype html><title>empty</title>");
    const browserRate = await page.evaluate(
        () =>
            new Promise(resolve => {
                let frames = 0;
                const start = performance.now();
                const count = () => {
                    ++frames;
                    if (performance.now() - start < 5000) {
                        requestAnimationFrame(count);
                    } else {
                        resolve((frames * 1000) / (performance.now() - start));
                    }
                };
                requestAnimationFrame(count);
            }),
    );
    console.log(`  the browser's own animation frames on an empty page: ${browserRate.toFixed(1)}`);
    await page.goto(`${root}/lilyhop.html`);
    await page.waitForFunction(() => window.firstFrameMs !== undefined, { timeout: 30000 });
    await sleep(2000);
    console.log(`  the title: ${(await frameRate(page)).toFixed(1)}`);
    await page.keyboard.down("Enter");
    await sleep(150);
    await page.keyboard.up("Enter");
    await sleep(1000);
    console.log(`  in play: ${(await frameRate(page)).toFixed(1)}`);
    await page.close();

    await frameGaps(browser, root);
} finally {
    await browser.close();
    server.close();
}
