// The game's pictures and sounds come after the first frame (lilyhop.image.data, then
// lilyhop.sound.data). Here they are held back until the player has started a game: the
// title shows, its pictures and confirm sound being in the first part, and takes the
// confirm; the game runs without its pictures and music; once the pictures come the
// playfield is seen, and once the sounds come the game's music is heard. The game, left
// alone until the river carries the masu off, keeps a replay that the Linux runner
// confirms: pictures and sounds that come late change no step. The code page tables come
// last, where the archive layer reads them. A page whose sounds cannot be fetched still
// plays, silently, and says why; a touch screen's page whose touch title cannot be fetched
// starts with the keys' title, and says why.
//
// Usage: node late_data.mjs PAGE-FOLDER RUNNER
import { execFileSync } from "node:child_process";
import { statSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { serve } from "../../web/serve.mjs";
import { canvasPicture, checkHints, launchBrowser, fail, finish } from "./browser.mjs";
import { storedFile } from "./storage.mjs";

const [pageFolder, runner] = process.argv.slice(2);
if (!runner) {
    console.error("usage: node late_data.mjs PAGE-FOLDER RUNNER");
    process.exit(2);
}

// The loudest sample the mixer gives over a second.
function loudestSample(page) {
    return page.evaluate(async () => {
        const node = Module.SDL2.audio.scriptProcessorNode;
        const pulling = node.onaudioprocess;
        let loudest = 0;
        node.onaudioprocess = event => {
            pulling(event);
            for (const sample of event.outputBuffer.getChannelData(0)) {
                loudest = Math.max(loudest, Math.abs(sample));
            }
        };
        await new Promise(resolve => setTimeout(resolve, 1000));
        node.onaudioprocess = pulling;
        return loudest;
    });
}

async function pressEnter(page) {
    await page.keyboard.down("Enter");
    await sleep(150);
    await page.keyboard.up("Enter");
}

// The share of the canvas's pixels that are not black.
function litShare(page) {
    return page.evaluate(() => {
        const canvas = document.getElementById("canvas");
        const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let lit = 0;
        for (let i = 0; i < pixels.length; i += 4) {
            lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 ? 1 : 0;
        }
        return lit / (pixels.length / 4);
    });
}

// A page whose requests for the later files named in `held` ("image.data", "sound.data")
// are answered as answer(request) says, when release(name) is called; on SCREEN, when given.
async function pageWithLaterHeld(browser, held, answer, screen) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    if (screen) {
        await page.setViewport(screen);
    }
    const errors = [];
    page.on("console", message => message.type() === "error" && errors.push(message.text()));
    page.on("pageerror", error => errors.push(error.message));
    const requests = new Map();
    // The page's service worker would fetch the files itself, out of the test's sight.
    await page.setBypassServiceWorker(true);
    await page.setRequestInterception(true);
    page.on("request", request => {
        const name = held.find(name => request.url().endsWith(`/lilyhop.${name}`));
        if (name) {
            requests.set(name, request);
        } else {
            request.continue();
        }
    });
    return {
        context,
        page,
        errors,
        release: name => requests.has(name) && answer(requests.get(name)),
        asked: name => requests.has(name),
    };
}

const server = await serve(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/lilyhop.html`;
const browser = await launchBrowser();
try {
    console.log("-- the pictures and the sounds held back until a game has started");
    const late = await pageWithLaterHeld(browser, ["image.data", "sound.data"], request => request.continue());
    await late.page.goto(address);
    await sleep(2000);
    if (!late.asked("image.data")) {
        fail("the page did not ask for its pictures");
    }
    if (late.asked("sound.data")) {
        fail("the page asked for its sounds before its pictures came");
    }
    if ((await canvasPicture(late.page)).black) {
        fail("the title is not shown while the later pictures are held back");
    }
    await pressEnter(late.page);
    await sleep(2000);
    if (!(await late.page.evaluate(() => Module.picturesToCome))) {
        fail("the page says its pictures are in while they are held back");
    }
    const bare = await litShare(late.page);
    late.release("image.data");
    await late.page.waitForFunction(() => !Module.picturesToCome, { timeout: 20000 });
    await sleep(500);
    const drawn = await litShare(late.page);
    console.log(`in play, ${(100 * bare).toFixed(1)} % of the canvas is lit without the ` +
        `pictures, ${(100 * drawn).toFixed(1)} % once they came`);
    if (!(drawn > 0.9 && bare < 0.5)) {
        fail("the playfield's pictures are not drawn once they came");
    }
    for (let waited = 0; !late.asked("sound.data") && waited < 20; ++waited) {
        await sleep(500);
    }
    if (!late.asked("sound.data")) {
        fail("the page did not ask for its sounds once its pictures came");
    }
    const silent = await loudestSample(late.page);
    console.log(`in play without the sounds, the loudest sample is ${silent.toFixed(3)}`);
    late.release("sound.data");
    await late.page.waitForFunction(() => !Module.soundsToCome, { timeout: 20000 });
    await sleep(500);
    const loudest = await loudestSample(late.page);
    console.log(`once they came, the loudest sample is ${loudest.toFixed(3)}`);
    if (!(loudest > 0.01)) {
        fail(`the game's music is not heard once the sounds came (the loudest sample is ${loudest})`);
    }
    const tablesSize = statSync(join(pageFolder, "lilyhop.code_pages.data")).size;
    try {
        await late.page.waitForFunction(
            size => {
                try {
                    return FS.stat("/usr/share/lilyhop/code_pages.data").size === size;
                } catch {
                    return false;
                }
            },
            { timeout: 20000 },
            tablesSize,
        );
    } catch {
        fail("the code page tables did not come where the archive layer reads them");
    }
    let replay = null;
    for (let waited = 0; replay === null && waited < 90; ++waited) {
        await sleep(1000);
        replay = await storedFile(late.page, "last.replay");
    }
    if (replay === null) {
        fail("no game ended within 90 seconds");
    } else {
        try {
            execFileSync(runner, [], { input: replay, stdio: ["pipe", "pipe", "pipe"] });
            console.log("the Linux runner agrees with the game's replay");
        } catch (error) {
            fail(`the Linux runner disagrees with the game's replay: ${error.stderr}`);
        }
    }
    for (const error of late.errors) {
        fail(`the page logged: ${error}`);
    }
    await late.context.close();

    console.log("-- the sounds not found");
    const lost = await pageWithLaterHeld(browser, ["sound.data"], request =>
        request.respond({ status: 404, body: "" }));
    await lost.page.goto(address);
    await sleep(2000);
    lost.release("sound.data");
    await lost.page.waitForFunction(() => !Module.soundsToCome, { timeout: 20000 });
    await pressEnter(lost.page);
    await sleep(2000);
    const shown = await lost.page.evaluate(() => {
        const canvas = document.getElementById("canvas");
        return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.some(
            (value, i) => i % 4 !== 3 && value !== 0,
        );
    });
    if (!shown) {
        fail("without its sounds the page shows nothing");
    }
    // The browser's own line for the failed request, and the page's.
    const told = lost.errors.filter(error => error.includes("sounds did not load"));
    const others = lost.errors.filter(error => !error.includes("sounds did not load") &&
        !error.startsWith("Failed to load resource"));
    if (told.length !== 1 || others.length !== 0) {
        fail(`without its sounds the page logged ${JSON.stringify(lost.errors)}`);
    }
    await lost.context.close();

    console.log("-- the touch screen's title not found");
    // Its touch pictures held back, so that the title can only be the one the page started with.
    const keysTitle = await pageWithLaterHeld(
        browser,
        ["touch_title.png", "touch_image.data"],
        request => request.respond({ status: 404, body: "" }),
        { width: 390, height: 844, isMobile: true, hasTouch: true },
    );
    await keysTitle.page.goto(address);
    for (let waited = 0; !keysTitle.asked("touch_title.png") && waited < 20; ++waited) {
        await sleep(500);
    }
    if (!keysTitle.asked("touch_title.png")) {
        fail("the touch screen's page did not ask for its touch title");
    }
    keysTitle.release("touch_title.png");
    await sleep(3000);
    if ((await canvasPicture(keysTitle.page)).black) {
        fail("without its touch title the touch screen's page shows nothing");
    } else {
        await checkHints(keysTitle.page, "title", "keys");
    }
    const toldTitle = keysTitle.errors.filter(error => error.includes("touch screen's title did not load"));
    const othersTitle = keysTitle.errors.filter(error => !error.includes("touch screen's title did not load") &&
        !error.startsWith("Failed to load resource"));
    if (toldTitle.length !== 1 || othersTitle.length !== 0) {
        fail(`without its touch title the page logged ${JSON.stringify(keysTitle.errors)}`);
    }
    await keysTitle.context.close();
} catch (error) {
    fail(`the test stopped: ${error.stack ?? error}`);
} finally {
    await browser.close();
    server.close();
}
finish();
