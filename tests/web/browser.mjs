// Debian's Chromium, headless, as the page's tests and benchmarks drive it through
// puppeteer-core (pinned by package-lock.json beside this file).
import puppeteer from "puppeteer-core";

export function launchBrowser() {
    return puppeteer.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: [
            "--no-sandbox",
            "--autoplay-policy=no-user-gesture-required",
            // This machine's network is closed: no calls home.
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
        ],
    });
}
