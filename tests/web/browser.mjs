// Debian's Chromium, headless, as the page's tests and benchmarks drive it through
// puppeteer-core (pinned by package-lock.json beside this file).
import { writeFileSync } from "node:fs";
import puppeteer from "puppeteer-core";

// Sound starts at once, unless soundNeedsGesture: then, as on a phone, only after the
// player's first gesture.
export function launchBrowser({ soundNeedsGesture = false } = {}) {
    return puppeteer.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: [
            "--no-sandbox",
            ...(soundNeedsGesture ? [] : ["--autoplay-policy=no-user-gesture-required"]),
            // This machine's network is closed: no calls home.
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
        ],
    });
}

// A test's failed checks, each told as it is found; finish ends the test with the outcome.
const failures = [];

export function fail(what) {
    console.log(`FAIL: ${what}`);
    failures.push(what);
}

export function finish() {
    console.log(failures.length === 0 ? "PASS" : `${failures.length} failure(s)`);
    process.exit(failures.length === 0 ? 0 : 1);
}

// Every error the page reports, and every alert (the game's error notice), fails the test.
export function failOnPageErrors(page) {
    page.on("console", message => {
        if (message.type() === "error") {
            fail(`the page logged: ${message.text()}`);
        }
    });
    page.on("pageerror", error => fail(`the page threw: ${error.message}`));
    page.on("dialog", async dialog => {
        fail(`the page showed an alert: ${dialog.message()}`);
        await dialog.dismiss();
    });
}

// The game's picture on the page's canvas: a digest of its pixels, and whether they are all
// black.
export function canvasPicture(page) {
    return page.evaluate(async () => {
        const canvas = document.getElementById("canvas");
        const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", pixels));
        return {
            digest: Array.from(hash, byte => byte.toString(16).padStart(2, "0")).join(""),
            black: pixels.every((value, i) => i % 4 === 3 || value === 0),
        };
    });
}

// Keeps the canvas's picture as a PNG file.
export async function keepCanvas(page, file) {
    const url = await page.evaluate(() => document.getElementById("canvas").toDataURL());
    writeFileSync(file, Buffer.from(url.split(",")[1], "base64"));
}

// Whether the line of hints along the foot of the canvas's picture (the title's or the
// result's, NAME) holds the keys, as the desktop's picture draws them, or the touch controls'
// words, as the touch screen's does (SHOWN, "keys" or "touch"). The line, the canvas brought
// to the pictures' 640 x 480, is taken in blocks of 8 x 4 pixels, whose mean brightness a
// picture scaled to the page's size keeps; where the two built pictures' blocks differ, the
// canvas's must lie far nearer that picture's than the other's. The pictures come from beside
// the page, as the build renders them.
export async function checkHints(page, name, shown) {
    const files = [`assets/image/image/${name}.png`, `assets/image/touch_image/${name}.png`];
    const [keys, touch] = await page.evaluate(async files => {
        const blocks = source => {
            const drawn = new OffscreenCanvas(640, 480).getContext("2d");
            drawn.drawImage(source, 0, 0, 640, 480);
            const pixels = drawn.getImageData(0, 452, 640, 28).data;
            const means = new Array(80 * 7).fill(0);
            for (let i = 0; i < pixels.length; i += 4) {
                const [x, y] = [(i / 4) % 640, Math.floor(i / 4 / 640)];
                means[Math.floor(y / 4) * 80 + Math.floor(x / 8)] += (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 96;
            }
            return means;
        };
        const seen = blocks(document.getElementById("canvas"));
        const built = [];
        for (const file of files) {
            const answer = await fetch(file);
            built.push(blocks(await createImageBitmap(await answer.blob())));
        }
        const sums = [0, 0];
        let differing = 0;
        for (const [i, block] of seen.entries()) {
            if (Math.abs(built[0][i] - built[1][i]) > 4) {
                sums[0] += Math.abs(built[0][i] - block);
                sums[1] += Math.abs(built[1][i] - block);
                ++differing;
            }
        }
        return sums.map(sum => sum / differing);
    }, files);
    console.log(`the ${name}'s hints differ from the keys' by ${keys.toFixed(1)}, ` +
                `from the touch words' by ${touch.toFixed(1)}`);
    const [near, far] = shown === "keys" ? [keys, touch] : [touch, keys];
    if (!(near < far / 3)) {
        fail(`the ${name} does not show the ${shown === "keys" ? "keys' hints" : "touch words"}`);
    }
}
