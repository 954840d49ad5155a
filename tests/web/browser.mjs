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
