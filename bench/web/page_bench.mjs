// The page's benchmarks, each against a peer in the same run, in Debian's Chromium:
//   weight    the page's files as transferred compressed (gzip -9 and brotli), against the
//             peer page of a minimal SDL program on the same libraries;
//   start-up  the time from navigation to the first frame on the canvas, against the peer
//             page, built and served the same way (medians of alternating runs);
//   frames    presents a second on the title and in play, against the browser's own rate
//             of animation frames on an empty page.
// Run it on an idle machine, after scripts/build-web --target lilyhop peer:
//   node bench/web/page_bench.mjs build-web [RUNS]
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import { launchBrowser } from "../../tests/web/browser.mjs";
import { serve } from "../../web/serve.mjs";

const [folder, runsArgument] = process.argv.slice(2);
if (!folder) {
    console.error("usage: node page_bench.mjs PAGE-FOLDER [RUNS]");
    process.exit(2);
}
const runs = Number(runsArgument ?? 7);

function weigh(name, extensions) {
    const total = { raw: 0, gzip: 0, brotli: 0 };
    for (const extension of extensions) {
        const bytes = readFileSync(join(folder, name + extension));
        const sizes = {
            raw: bytes.length,
            gzip: gzipSync(bytes, { level: 9 }).length,
            brotli: brotliCompressSync(bytes, {
                params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
            }).length,
        };
        console.log(
            `  ${(name + extension).padEnd(14)} ${mb(sizes.raw)} raw, ${mb(sizes.gzip)} gzip, ${mb(sizes.brotli)} brotli`,
        );
        for (const key in total) {
            total[key] += sizes[key];
        }
    }
    console.log(
        `  ${name.padEnd(14)} ${mb(total.raw)} raw, ${mb(total.gzip)} gzip, ${mb(total.brotli)} brotli in all`,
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

// Records, in the page, when the canvas first holds a pixel that is not black, in
// milliseconds from the navigation's start, and counts the animation frames asked for.
function watchPage() {
    window.benchFrames = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = callback => {
        ++window.benchFrames;
        return request(callback);
    };
    const look = () => {
        const canvas = document.getElementById("canvas");
        if (canvas && canvas.width > 0) {
            const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            for (let i = 0; i < pixels.length; i += 4) {
                if (pixels[i] || pixels[i + 1] || pixels[i + 2]) {
                    window.firstFrameMs = performance.now();
                    return;
                }
            }
        }
        request(look);
    };
    request(look);
}

async function firstFrameMs(browser, address) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(watchPage);
    await page.goto(address);
    await page.waitForFunction(() => window.firstFrameMs !== undefined, { timeout: 30000 });
    const ms = await page.evaluate(() => window.firstFrameMs);
    await context.close();
    return ms;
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
const game = weigh("lilyhop", [".html", ".js", ".wasm", ".data"]);
const peer = weigh("peer", [".html", ".js", ".wasm"]);
console.log(
  `  the game's page is ${mb(game.gzip)} gzip (aim: under 4 MB), ${mb(game.gzip - peer.gzip)} more than the peer`,
);

const server = await serve(folder);
const root = `http://127.0.0.1:${server.address().port}`;
const browser = await launchBrowser();
try {
    console.log(`start-up, navigation to the first frame, ${runs} runs each:`);
    const gameMs = [];
    const peerMs = [];
    for (let run = 0; run < runs; ++run) {
        gameMs.push(await firstFrameMs(browser, `${root}/lilyhop.html`));
        peerMs.push(await firstFrameMs(browser, `${root}/peer.html`));
    }
    const ratio = median(gameMs) / median(peerMs);
    console.log(`  game ${gameMs.map(Math.round).join(" ")} ms, median ${Math.round(median(gameMs))}`);
    console.log(`  peer ${peerMs.map(Math.round).join(" ")} ms, median ${Math.round(median(peerMs))}`);
    console.log(`  game / peer ${ratio.toFixed(2)} (aim: at most 1.5)`);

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
} finally {
    await browser.close();
    server.close();
}
