// Debian's Chromium, headless, as the page's tests and benchmarks drive it through
// puppeteer-core (pinned by package-lock.json beside this file).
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
