// The page on a desktop: at each of the usual window sizes the whole picture (4:3) and the
// board's form lie in the window, nothing scrolls, and the picture is as large as the room
// the other lines leave it; the title shows the keys' hints, not the touch words, and the
// page neither asks for the touch screen's title nor holds it among its files; and the
// board's fields take typing, real key presses, which the game does not see: a Z, an Escape
// and a Return typed into them neither confirm nor quit the title. A picture of the page at
// 1366 x 768 is kept in SHOTS-FOLDER.
//
// Usage: node desktop.mjs PAGE-FOLDER SHOTS-FOLDER
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { serve } from "../../web/serve.mjs";
import { launchBrowser, failOnPageErrors, canvasPicture, checkHints, fail, finish } from "./browser.mjs";

const [pageFolder, shots] = process.argv.slice(2);
if (!shots) {
    console.error("usage: node desktop.mjs PAGE-FOLDER SHOTS-FOLDER");
    process.exit(2);
}
rmSync(shots, { recursive: true, force: true });
mkdirSync(shots, { recursive: true });

const server = await serve(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/lilyhop.html`;
const browser = await launchBrowser();
const page = await browser.newPage();
await page.setViewport({ width: 1366, height: 768 });

failOnPageErrors(page);

// The touch screen's title is a file of its own, which a desktop must never download.
const touchTitleAsked = [];
page.on("request", request => {
    if (new URL(request.url()).pathname.endsWith("/lilyhop.touch_title.png")) {
        touchTitleAsked.push(request.url());
    }
});

// Waits up to 10 seconds for the same picture twice, 0.3 seconds apart, and not a black one.
async function settled(name) {
    let before = (await canvasPicture(page)).digest;
    for (let i = 0; i < 33; ++i) {
        await sleep(300);
        const after = await canvasPicture(page);
        if (after.digest === before && !after.black) {
            return after.digest;
        }
        before = after.digest;
    }
    fail(`the ${name} screen did not settle`);
    return before;
}

// Every key event that reaches the window, where the game's keyboard handling listens,
// told to the test (across the reload that the form's Use makes).
const keysSeen = [];
await page.exposeFunction("keySeen", event => keysSeen.push(event));
await page.evaluateOnNewDocument(() => {
    for (const type of ["keydown", "keypress", "keyup"]) {
        window.addEventListener(type, event => keySeen(`${type} ${event.key}`));
    }
});

const sizes = [
    [800, 600],
    [1024, 768],
    [1280, 720],
    [1280, 800],
    [1366, 768],
    [1920, 1080],
];
// A key held for a few frames, as a player presses it: the game takes the keys held once a
// frame, and would miss one pressed and let go between two.
async function holdKey(key) {
    await page.keyboard.down(key);
    await sleep(150);
    await page.keyboard.up(key);
}
const rounded = box => [box.left, box.top, box.right, box.bottom].map(v => Math.round(v * 10) / 10);

try {
    await page.goto(address);
    const title = await settled("title");

    console.log("-- the page in the window, at each size");
    console.log("window: canvas [left, top, right, bottom], board's form [left, top, right, bottom]");
    for (const [width, height] of sizes) {
        await page.setViewport({ width, height });
        await sleep(300);
        const seen = await page.evaluate(() => {
            const box = element => element.getBoundingClientRect().toJSON();
            // What the lines beside the picture take of the window's height, margins with them.
            let others = 0;
            for (const element of document.body.children) {
                const style = getComputedStyle(element);
                if (element.id !== "screen" && style.display !== "none") {
                    others += box(element).height + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
                }
            }
            const scrolling = document.scrollingElement;
            return {
                canvas: box(document.getElementById("canvas")),
                form: box(document.getElementById("board-form")),
                room: innerHeight - others,
                scroll: [scrolling.scrollWidth - innerWidth, scrolling.scrollHeight - innerHeight],
            };
        });
        const { canvas, form } = seen;
        console.log(`${width} x ${height}: canvas ${JSON.stringify(rounded(canvas))} ` +
                    `(${canvas.width.toFixed(1)} x ${canvas.height.toFixed(1)}), ` +
                    `form ${JSON.stringify(rounded(form))}`);
        const when = `at ${width} x ${height}`;
        for (const [name, box] of [["picture", canvas], ["board's form", form]]) {
            const inside =
                box.left >= -0.5 && box.top >= -0.5 && box.right <= width + 0.5 && box.bottom <= height + 0.5;
            if (box.width === 0 || !inside) {
                fail(`${when}, the ${name} is not wholly in the window: ${JSON.stringify(rounded(box))}`);
            }
        }
        if (seen.scroll.some(overflow => overflow > 0)) {
            fail(`${when}, the page scrolls by ${seen.scroll}`);
        }
        if (Math.abs((canvas.width * 3) / 4 - canvas.height) > 1) {
            fail(`${when}, the picture is ${canvas.width} x ${canvas.height}, not 4:3`);
        }
        // As large as the room allows: the window's width, or the height the other lines leave.
        const largest = Math.min(seen.room, (width * 3) / 4);
        if (Math.abs(canvas.height - largest) > 1) {
            fail(`${when}, the picture is ${canvas.height} high where ${largest} is room`);
        }
    }
    await page.setViewport({ width: 1366, height: 768 });
    await sleep(300);
    await page.screenshot({ path: join(shots, "title-1366x768.png") });

    console.log("-- the title's hints are the keys'");
    await checkHints(page, "title", "keys");
    // None of the files the page was given before it started is the touch screen's title,
    // whatever its name: lilyhop.data holds only what a desktop's first frame needs.
    const touchTitle = [...readFileSync(join(pageFolder, "lilyhop.touch_title.png"))];
    const sameAsTouchTitle = await page.evaluate(touchTitle => {
        const same = [];
        const look = folder => {
            for (const name of FS.readdir(folder).filter(name => name !== "." && name !== "..")) {
                const path = `${folder}/${name}`;
                if (FS.isDir(FS.stat(path).mode)) {
                    look(path);
                } else {
                    const bytes = FS.readFile(path);
                    if (bytes.length === touchTitle.length && bytes.every((byte, i) => byte === touchTitle[i])) {
                        same.push(path);
                    }
                }
            }
        };
        look("/usr/share/lilyhop");
        return same;
    }, touchTitle);
    if (sameAsTouchTitle.length !== 0) {
        fail(`the desktop's page holds the touch screen's title as ${sameAsTouchTitle.join(", ")}`);
    }

    console.log("-- typing into the board's fields");
    const field = name => `#board-form [name=${name}]`;
    const value = name => page.$eval(field(name), element => element.value);
    await page.click(field("board"));
    await page.keyboard.type("http://127.0.0.1:9/");
    // Z confirms the title's entry, Escape ends the game.
    await page.click(field("name"));
    await page.keyboard.type("Zed ");
    await holdKey("z");
    await holdKey("Escape");
    await sleep(1000);
    const typed = [await value("board"), await value("name")];
    console.log(`typed: ${JSON.stringify(typed)}; keys the window saw: ${JSON.stringify(keysSeen)}`);
    if (typed[0] !== "http://127.0.0.1:9/" || typed[1] !== "Zed z") {
        fail(`the fields hold ${JSON.stringify(typed)} after typing`);
    }
    if (keysSeen.length !== 0) {
        fail(`the game's keyboard handling saw the keys typed into the fields: ${keysSeen.join(", ")}`);
    }
    const ended = await page.$eval("#ended", element => getComputedStyle(element).display !== "none");
    if (ended || (await canvasPicture(page)).digest !== title) {
        fail("keys typed into the fields left the title");
    }
    // Return in a field is the form's Use, which reloads the page with the name kept; no board,
    // so that the game asks none.
    await page.$eval(field("board"), element => (element.value = ""));
    await Promise.all([page.waitForNavigation({ timeout: 10000 }), page.keyboard.press("Enter")]);
    if (keysSeen.length !== 0) {
        fail(`the game's keyboard handling saw Return: ${keysSeen.join(", ")}`);
    }
    const kept = await page.evaluate(() => localStorage.getItem("lilyhop-name"));
    if (kept !== "Zed z") {
        fail(`Return in the name field kept the name ${JSON.stringify(kept)}`);
    }
    await settled("title after Use");

    console.log("-- the game still takes keys outside the form");
    await page.focus("#canvas");
    await holdKey("Escape");
    await page.waitForSelector("#ended", { visible: true, timeout: 10000 }).catch(() =>
        fail("Escape on the canvas did not end the game"),
    );
    if (touchTitleAsked.length !== 0) {
        fail(`the desktop's page asked for the touch screen's title: ${touchTitleAsked.join(", ")}`);
    }
} catch (error) {
    fail(`the test stopped: ${error.stack ?? error}`);
} finally {
    await browser.close();
    server.close();
}
finish();
