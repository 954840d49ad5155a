// The page while its window is inactive, as when the browser's window loses the input focus:
// the game runs no steps, as on a desktop, but the page cannot wait for the focus on its one
// thread as a desktop does, so it must go on answering and drawing its animation frames;
// once the window has the focus back the game steps again. A game is started first, whose
// picture moves at every step.
//
// Usage: node inactive.mjs PAGE-FOLDER
import { setTimeout as sleep } from "node:timers/promises";
import { serve } from "../../web/serve.mjs";
import { launchBrowser, canvasPicture, fail, finish } from "./browser.mjs";

const [pageFolder] = process.argv.slice(2);
if (!pageFolder) {
    console.error("usage: node inactive.mjs PAGE-FOLDER");
    process.exit(2);
}

async function picture(page) {
    return (await canvasPicture(page)).digest;
}

// Waits for COUNT of the page's animation frames; fails WHEN the page has not drawn them
// within 20 seconds, which a page spinning on its thread never does.
async function frames(page, count, when) {
    const drawn = page.evaluate(
        count =>
            new Promise(resolve => {
                const next = left =>
                    left === 0 ? resolve(true) : requestAnimationFrame(() => next(left - 1));
                next(count);
            }),
        count,
    );
    if (!(await Promise.race([drawn, sleep(20000, false)]))) {
        throw new Error(`${when}, the page drew no ${count} frames within 20 s`);
    }
}

// Waits up to 300 frames for the picture to differ from FROM.
async function moved(page, from) {
    for (let i = 0; i < 300; ++i) {
        await frames(page, 1, "while the game runs");
        if ((await picture(page)) !== from) {
            return true;
        }
    }
    return false;
}

const server = await serve(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/lilyhop.html`;
const browser = await launchBrowser();
try {
    const page = await browser.newPage();
    page.on("pageerror", error => fail(`the page threw: ${error.message}`));
    await page.goto(address);
    await page.waitForFunction(() => typeof Module === "object" && Module.calledRun, {
        timeout: 20000,
        polling: 200,
    });
    await frames(page, 30, "on the title");
    const title = await picture(page);
    await page.keyboard.down("Enter");
    await frames(page, 10, "on the title");
    await page.keyboard.up("Enter");
    if (!(await moved(page, title))) {
        throw new Error("Enter did not start a game");
    }
    // Past the confirm sound, which holds the steps for its length.
    await frames(page, 60, "as the game starts");
    if (!(await moved(page, await picture(page)))) {
        throw new Error("the game's picture does not move");
    }

    await page.evaluate(() => window.dispatchEvent(new FocusEvent("blur")));
    await frames(page, 3, "once the window lost the focus");
    const held = await picture(page);
    await frames(page, 60, "while the window is inactive");
    if ((await picture(page)) !== held) {
        fail("the game stepped while its window was inactive");
    }
    await page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
    if (!(await moved(page, held))) {
        fail("the game did not step again once its window had the focus back");
    }
} catch (error) {
    fail(`the test stopped: ${error.stack ?? error}`);
} finally {
    await browser.close();
    server.close();
}
finish();
