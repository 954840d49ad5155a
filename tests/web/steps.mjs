// The page steps the game 60 times a second of its clock whatever the rate of the browser's
// animation frames. Before the page's own script runs, a script of the test replaces the
// page's clock (performance.now, which the game's clock and its steps read) and its animation
// frames with a display of the given rate whose time moves only from frame to frame, so
// that the machine's load does not count. A game is started and left alone until the river
// carries the masu to the bottom; its replay, which the page keeps, must hold 60 steps a
// second of its own clock and be confirmed by the Linux runner.
//
// Then the page is given that replay to play first (--replay, as the desktop game takes
// it), a step at a time in the page's frame loop: with one of its checks changed it must
// play through to that check and say that it does not agree, ending the program; as it was
// kept, it must play through as long and on to the title without a word.
//
// Usage: node steps.mjs PAGE-FOLDER RUNNER RATE...
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { serve } from "../../web/serve.mjs";
import { launchBrowser, fail, finish } from "./browser.mjs";
import { storedFile } from "./storage.mjs";

const [pageFolder, runner, ...rates] = process.argv.slice(2);
if (rates.length === 0) {
    console.error("usage: node steps.mjs PAGE-FOLDER RUNNER RATE...");
    process.exit(2);
}

// Runs in the page before anything else: a display of `rate` Hz on a clock of its own.
function fakeDisplay(rate) {
    let now = 0;
    let waiting = [];
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
        now += 1000 / rate;
        const called = waiting;
        waiting = [];
        for (const callback of called) {
            callback(now);
        }
    };
    performance.now = () => now;
    window.requestAnimationFrame = callback => {
        if (waiting.length === 0) {
            channel.port2.postMessage(0);
        }
        waiting.push(callback);
        return waiting.length;
    };
}

// Runs in the page before anything else: the program is started with --replay FILE, the
// replay's text written to FILE before it runs.
function replayFirst(text) {
    let module;
    Object.defineProperty(window, "Module", {
        configurable: true,
        get: () => module,
        set: value => {
            if (value !== module) {
                module = value;
                module.arguments = ["--replay", "/tmp/given.replay"];
                module.preRun = [].concat(module.preRun || [], () =>
                    FS.writeFile("/tmp/given.replay", text),
                );
            }
        },
    });
}

// Plays a replay first in a page on a display of the given rate: the notice the page showed
// (null for none) and the seconds until it did, or that the page was left to run.
async function playFirst(address, rate, text, seconds) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    page.on("pageerror", error => fail(`a replay played first: the page threw: ${error.message}`));
    let notice = null;
    const started = Date.now();
    let noticed = 0;
    page.on("dialog", async dialog => {
        notice = dialog.message();
        noticed = (Date.now() - started) / 1000;
        await dialog.dismiss();
    });
    await page.evaluateOnNewDocument(fakeDisplay, rate);
    await page.evaluateOnNewDocument(replayFirst, text);
    await page.goto(address);
    for (let waited = 0; notice === null && waited < seconds; ++waited) {
        await sleep(1000);
    }
    const ended = await page.$eval("#ended", element => getComputedStyle(element).display !== "none");
    await context.close();
    return { notice, noticed, ended };
}

// The steps a replay runs and the clock its game ended on.
function stepsAndClock(replay) {
    let steps = 0;
    for (const match of replay.matchAll(/^frames ([0-9]+)$/gm)) {
        steps += Number(match[1]);
    }
    const elapsed = /^expect play\.elapsedMs ([0-9]+)$/m.exec(replay)?.[1];
    return { steps, elapsedMs: Number(elapsed) };
}

const server = await serve(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/lilyhop.html`;
const browser = await launchBrowser();
const scratch = mkdtempSync(join(tmpdir(), "lilyhop-steps-"));
let kept = null; // the first game's replay, confirmed by the runner, and its display's rate
try {
    for (const rate of rates.map(Number)) {
        console.log(`-- animation frames at ${rate} Hz`);
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        page.on("pageerror", error => fail(`${rate} Hz: the page threw: ${error.message}`));
        await page.evaluateOnNewDocument(fakeDisplay, rate);
        await page.goto(address);
        await page.waitForSelector("#canvas", { visible: true });
        await sleep(2000);
        await page.keyboard.down("Enter");
        await sleep(300);
        await page.keyboard.up("Enter");
        let replay = null;
        for (let waited = 0; replay === null && waited < 120; ++waited) {
            await sleep(1000);
            replay = await storedFile(page, "last.replay");
        }
        if (replay === null) {
            fail(`${rate} Hz: no game ended within two minutes`);
        } else {
            const { steps, elapsedMs } = stepsAndClock(replay);
            const perSecond = (steps * 1000) / elapsedMs;
            console.log(`${steps} steps in ${elapsedMs} ms of the game's clock: ${perSecond.toFixed(2)} a second`);
            // One step either way, and the 0.5 % a display's rate may be off.
            if (Math.abs(steps - (elapsedMs * 60) / 1000) > 1 + (elapsedMs * 60 * 0.005) / 1000) {
                fail(`${rate} Hz: ${perSecond.toFixed(2)} steps a second, not 60`);
            }
            const file = join(scratch, `${rate}.replay`);
            writeFileSync(file, replay);
            try {
                execFileSync(runner, [], { input: replay, cwd: scratch, stdio: ["pipe", "pipe", "pipe"] });
                console.log("the Linux runner agrees with the replay");
            } catch (error) {
                fail(`${rate} Hz: the Linux runner disagrees: ${error.stderr}`);
            }
            kept ??= { rate, replay };
        }
        await context.close();
    }

    if (kept) {
        console.log(`-- the ${kept.rate} Hz game's replay played first, changed and as kept`);
        const changed = kept.replay.replace(/^expect play\.elapsedMs ([0-9]+)$/m, (line, ms) =>
            `expect play.elapsedMs ${Number(ms) + 1}`,
        );
        const refused = await playFirst(address, kept.rate, changed, 120);
        console.log(`changed: ${JSON.stringify(refused.notice)} after ${refused.noticed.toFixed(1)} s`);
        if (!refused.notice?.includes("does not agree") || !refused.ended) {
            fail(`a changed replay played first: notice ${JSON.stringify(refused.notice)}, the program ${refused.ended ? "ended" : "went on"}`);
        }
        // As long as the changed one took to reach its last check, and as long again.
        const agreed = await playFirst(address, kept.rate, kept.replay, Math.ceil(refused.noticed * 2) + 5);
        console.log(`as kept: ${JSON.stringify(agreed.notice)}, the program ${agreed.ended ? "ended" : "went on"}`);
        if (agreed.notice !== null || agreed.ended) {
            fail(`the replay played first: notice ${JSON.stringify(agreed.notice)}, the program ${agreed.ended ? "ended" : "went on"}`);
        }
    }
} catch (error) {
    fail(`the test stopped: ${error.stack ?? error}`);
} finally {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
}
finish();
