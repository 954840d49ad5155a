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
