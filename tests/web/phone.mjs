// A whole game of the page on an emulated phone (a touch screen, a mobile viewport, device
// scale 3), played by touch events alone, upright and on its side: the title's entries, a
// game of 60 seconds steered by the pad and the switch button, the result screen, the score
// shared, back to the title. The title and the result show the touch words for their hints,
// not the keys, the title's coming as a file of its own, asked for once. The browser runs without its autoplay exception, as a phone's
// does: the sound must start with the first touch's end, not its start. The page must never
// scroll or zoom, whatever the fingers do, and log no error. A picture of the page on each
// screen, upright and on its side, is kept in SHOTS-FOLDER.
//
// Touches are Chromium's own (CDP Input.dispatchTouchEvent): touch and pointer events as a
// touch screen gives them, several fingers at once, fingers that slide.
//
// The game's last.replay, as the page keeps it, must be confirmed by the Linux runner, and
// it shows what the fingers held: a slide across the pad that changed the direction without
// lifting, and the switch tapped while the pad was held. Last, with the server stopped, the
// page must start again from the copies it kept.
//
// Usage: node phone.mjs PAGE-FOLDER SHOTS-FOLDER RUNNER
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { serve } from "../../web/serve.mjs";
import { launchBrowser, failOnPageErrors, canvasPicture, checkHints, fail, finish } from "./browser.mjs";
import { storedFile } from "./storage.mjs";

const [pageFolder, shots, runner] = process.argv.slice(2);
if (!runner) {
    console.error("usage: node phone.mjs PAGE-FOLDER SHOTS-FOLDER RUNNER");
    process.exit(2);
}
rmSync(shots, { recursive: true, force: true });
mkdirSync(shots, { recursive: true });

// A phone of 390 x 844 CSS pixels, upright or on its side.
const orientations = {
    portrait: { width: 390, height: 844, isLandscape: false },
    landscape: { width: 844, height: 390, isLandscape: true },
};
let orientation = "portrait";
function viewport(name) {
    return { ...orientations[name], deviceScaleFactor: 3, isMobile: true, hasTouch: true };
}

const server = await serve(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/lilyhop.html`;
const browser = await launchBrowser({ soundNeedsGesture: true });
const page = await browser.newPage();
await page.emulate({
    viewport: viewport(orientation),
    userAgent:
        "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) " +
        "Chrome/120.0 Mobile Safari/537.36",
});
const touchscreen = await page.createCDPSession();

failOnPageErrors(page);
let touchTitleAsked = 0;
page.on("request", request => {
    if (new URL(request.url()).pathname.endsWith("/lilyhop.touch_title.png")) {
        ++touchTitleAsked;
    }
});

// The fingers on the screen, by touch id, at their places in CSS pixels. Each change sends
// every finger still down, as a touch screen does.
const fingers = new Map();
let nextFinger = 1;
async function sendTouches(type) {
    const touchPoints = [...fingers].map(([id, [x, y]]) => ({ id, x, y }));
    await touchscreen.send("Input.dispatchTouchEvent", { type, touchPoints });
}
async function fingerDown([x, y]) {
    const id = nextFinger++;
    fingers.set(id, [x, y]);
    await sendTouches("touchStart");
    return id;
}
async function fingerMove(id, [x, y]) {
    fingers.set(id, [x, y]);
    await sendTouches("touchMove");
}
// Chromium ends the touches a touchEnd names.
async function fingerUp(id) {
    const [x, y] = fingers.get(id);
    fingers.delete(id);
    await touchscreen.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [{ id, x, y }] });
}
// A finger held on a place long enough for a frame on a slow machine to see it.
async function tap(place, held = 150) {
    const finger = await fingerDown(place);
    await sleep(held);
    await fingerUp(finger);
    await sleep(150);
}

// The page's controls, found as a player's assistive tool would: by the key they stand for.
async function centreOf(selector) {
    const box = await page.$eval(selector, element => {
        const { x, y, width, height } = element.getBoundingClientRect();
        return { x, y, width, height };
    });
    return [box.x + box.width / 2, box.y + box.height / 2];
}
const button = key => centreOf(`#buttons [data-key=${key}]`);
// A place on the pad, toward the compass angle given in degrees (0 to the right, 90 up), at
// three quarters of its radius.
async function onPad(degrees) {
    const box = await page.$eval("#pad", pad => pad.getBoundingClientRect().toJSON());
    const radius = (0.75 * box.width) / 2;
    const angle = (degrees * Math.PI) / 180;
    return [
        box.x + box.width / 2 + radius * Math.cos(angle),
        box.y + box.height / 2 - radius * Math.sin(angle),
    ];
}
const padAngles = { ArrowRight: 0, ArrowUp: 90, ArrowLeft: 180, ArrowDown: 270 };
async function tapPad(key) {
    await tap(await onPad(padAngles[key]));
}

const picture = () => canvasPicture(page);
async function digest() {
    return (await picture()).digest;
}
// Waits up to 10 seconds for the same picture twice, 0.3 seconds apart, and not a black one.
async function settled(name) {
    let before = await digest();
    for (let i = 0; i < 33; ++i) {
        await sleep(300);
        const after = await picture();
        if (after.digest === before && !after.black) {
            return after.digest;
        }
        before = after.digest;
    }
    fail(`the ${name} screen did not settle`);
    return before;
}
// Waits up to 10 seconds for the picture WANTED.
async function showing(name, wanted) {
    for (let i = 0; i < 50; ++i) {
        if ((await digest()) === wanted) {
            return;
        }
        await sleep(200);
    }
    await page.screenshot({ path: join(shots, `${name.replaceAll(" ", "-")}-not-shown.png`) });
    fail(`the ${name} screen is not the one shown before`);
}
// Waits up to 10 seconds for another picture than LEFT.
async function leaving(left, what) {
    for (let i = 0; i < 50; ++i) {
        if ((await digest()) !== left) {
            return;
        }
        await sleep(200);
    }
    fail(`the page still shows the same picture after ${what}`);
}
// Whether the marker of the piece under control is on the kaeru on the left bank (as in
// whole_game.mjs): its yellow corner covers the game's pixel (3, 74). The canvas holds the
// picture at the size the page gives it, which differs upright and on the side, and the
// scaled marker's yellow is a little paler.
async function kaeruMarked() {
    const [red, green, blue] = await page.evaluate(() => {
        const canvas = document.getElementById("canvas");
        const [x, y] = [3.5, 74.5].map(v => Math.floor((v * canvas.width) / 640));
        return Array.from(canvas.getContext("2d").getImageData(x, y, 1, 1).data);
    });
    return red > 180 && green > 140 && blue < 110;
}

// Taps KEY on the pad until the kaeru, marked, is at its place on the bank (AT) or not, up
// to three times: on a busy machine a jump lasts longer, and a tap during one is not taken.
async function jumps(key, at) {
    for (let tries = 0; tries < 3; ++tries) {
        await tapPad(key);
        for (let i = 0; i < 10; ++i) {
            if ((await kaeruMarked()) === at) {
                return true;
            }
            await sleep(100);
        }
    }
    return false;
}

// The page holds still: no scroll, no zoom, no text selected, and the picture (4:3, whole)
// and the controls inside the window, none over another, the picture as large as the
// controls leave room for, upright the controls right below it, and every button and field
// that shows a finger's size at least.
async function checkPage(when) {
    const seen = await page.evaluate(() => {
        const box = selector => document.querySelector(selector).getBoundingClientRect().toJSON();
        const targets = [...document.querySelectorAll("#pad, button, input")]
            .map(target => ({ target: target.getAttribute("aria-label") || target.name || target.textContent,
                              box: target.getBoundingClientRect().toJSON() }))
            .filter(({ box }) => box.width > 0);
        return {
            targets,
            scroll: [window.scrollX, window.scrollY, document.scrollingElement.scrollTop],
            scale: visualViewport.scale,
            selected: String(getSelection()),
            window: [innerWidth, innerHeight],
            canvas: box("#canvas"),
            pad: box("#pad"),
            buttons: box("#buttons"),
        };
    });
    if (seen.scroll.some(offset => offset !== 0) || seen.scale !== 1) {
        fail(`${when}: the page scrolled ${seen.scroll} or zoomed to ${seen.scale}`);
    }
    if (seen.selected !== "") {
        fail(`${when}: the page has text selected: ${JSON.stringify(seen.selected)}`);
    }
    const [width, height] = seen.window;
    const boxes = { picture: seen.canvas, pad: seen.pad, buttons: seen.buttons };
    for (const [name, box] of Object.entries(boxes)) {
        const inside = box.left >= 0 && box.top >= 0 && box.right <= width + 0.5 && box.bottom <= height + 0.5;
        if (box.width === 0 || !inside) {
            fail(`${when}: the ${name} is not wholly in the ${width} x ${height} window: ${JSON.stringify(box)}`);
        }
    }
    const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    const names = Object.keys(boxes);
    for (const [i, a] of names.entries()) {
        for (const b of names.slice(i + 1)) {
            if (!apart(boxes[a], boxes[b])) {
                fail(`${when}: the ${a} and the ${b} overlap`);
            }
        }
    }
    for (const { target, box } of seen.targets) {
        if (box.width < 44 || box.height < 44) {
            fail(`${when}: ${JSON.stringify(target)} is ${box.width} x ${box.height}, less than a finger`);
        }
    }
    const canvas = seen.canvas;
    if (orientation === "portrait") {
        const gap = Math.min(seen.pad.top, seen.buttons.top) - canvas.bottom;
        if (gap > 16) {
            fail(`${when}: ${gap} px between the picture and the controls`);
        }
    }
    if (Math.abs((canvas.width * 3) / 4 - canvas.height) > 1) {
        fail(`${when}: the picture is ${canvas.width} x ${canvas.height}, not 4:3`);
    }
    // Upright the picture spans the width; on its side, all but the hints' line of the height.
    const large = orientation === "portrait" ? canvas.width >= width - 1 : canvas.height >= 0.85 * height;
    if (!large) {
        fail(`${when}: the picture is only ${canvas.width} x ${canvas.height} in ${width} x ${height}`);
    }
}

async function turn(to) {
    orientation = to;
    await page.setViewport(viewport(to));
    await sleep(300);
}
// A picture of the page as it is, upright and on its side, each checked; the phone is then
// held as it was.
async function photograph(name) {
    const held = orientation;
    for (const shown of [held, held === "portrait" ? "landscape" : "portrait"]) {
        await turn(shown);
        await checkPage(`${name}, ${shown}`);
        await page.screenshot({ path: join(shots, `${name}-${shown}.png`) });
    }
    await turn(held);
}

function soundState() {
    return page.evaluate(() => Module.SDL2.audioContext.state);
}

// A game from the title, the masu under control from the start and steered by sweeps from
// bank to bank: the finger slides on the pad between up-left and up-right without lifting.
// Half way it turns the phone on its side. Whether the game was on after 58 seconds.
async function playGame(title) {
    await tap(await button("Enter"));
    const started = Date.now();
    await leaving(title, "OK was tapped on the title");
    // The kaeru starts on the left bank, where a jump up or down always finds a landing place.
    if (!(await kaeruMarked())) {
        fail("the marker is not on the kaeru at the start of the game");
    }
    if (!(await jumps("ArrowUp", false))) {
        fail("the pad's up did not make the kaeru jump");
    }
    if (!(await jumps("ArrowDown", true))) {
        fail("the pad's down did not bring the kaeru back");
    }
    await photograph("play");
    await tap(await button("KeyZ"));
    for (let i = 0; i < 3 && (await kaeruMarked()); ++i) {
        await tap(await button("KeyZ"));
    }
    if (await kaeruMarked()) {
        fail("the switch button did not hand control to the masu");
    }
    // With the pad held upward, a second finger taps the switch twice: control to the kaeru
    // and back to the masu.
    const steering = await fingerDown(await onPad(90));
    await sleep(300);
    await tap(await button("KeyZ"), 200);
    await tap(await button("KeyZ"), 200);
    if (await kaeruMarked()) {
        fail("two taps on the switch, with the pad held, left control with the kaeru");
    }
    let finger = steering;
    let turned = false;
    while (Date.now() - started < 50000) {
        if (!turned && Date.now() - started > 25000) {
            await fingerUp(finger);
            await turn("landscape");
            turned = true;
            finger = await fingerDown(await onPad(90));
        }
        // From up-left over up to up-right and back, the finger on the pad all the while.
        for (const [from, to] of [
            [135, 45],
            [45, 135],
        ]) {
            for (let step = 0; step <= 6; ++step) {
                await fingerMove(finger, await onPad(from + ((to - from) * step) / 6));
                await sleep(40);
            }
            await sleep(3200);
        }
    }
    await fingerUp(finger);
    await sleep(Math.max(0, started + 58000 - Date.now()));
    const first = await digest();
    await sleep(1000);
    return { started, on: (await digest()) !== first };
}

// The keys of each snapshot change in a replay, as lists of scan codes.
function replayKeys(replay) {
    return [...replay.matchAll(/^keys (.*)$/gm)].map(([, codes]) =>
        codes === "-" ? [] : codes.split(",").map(Number),
    );
}
const Up = 200;
const Left = 203;
const Right = 205;
const Z = 44;

try {
    console.log(`-- the title, at ${address}, upright`);
    await page.goto(address);
    const title = await settled("title");
    await checkHints(page, "title", "touch");
    if (touchTitleAsked !== 1) {
        fail(`the page asked ${touchTitleAsked} times for the touch screen's title, not once`);
    }
    const keysLine = await page.$eval("#keys", keys => getComputedStyle(keys).display);
    if (keysLine !== "none") {
        fail("the keys' line shows on a phone");
    }
    const shown = await page.$$eval("#touch [data-key]", controls =>
        controls
            .filter(control => control.getBoundingClientRect().width > 0 && control.getAttribute("aria-label"))
            .map(control => control.dataset.key),
    );
    for (const key of ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "KeyZ", "Enter"]) {
        if (!shown.includes(key)) {
            fail(`no labelled control for ${key} shows on a phone`);
        }
    }
    await photograph("title");

    console.log("-- sound with the first touch's end, not its start");
    if ((await soundState()) !== "suspended") {
        fail(`the sound is ${await soundState()} before any touch`);
    }
    // The pad's down moves the title's cursor to the explanation.
    const first = await fingerDown(await onPad(270));
    await sleep(300);
    const whileDown = await soundState();
    await fingerUp(first);
    await sleep(300);
    const afterUp = await soundState();
    console.log(`sound: ${whileDown} while the first finger is down, ${afterUp} once it lifted`);
    if (whileDown !== "suspended" || afterUp !== "running") {
        fail(`the sound is ${whileDown} while the first finger is down and ${afterUp} once it lifted`);
    }

    console.log("-- full screen on request, and back");
    await tap(await centreOf("#fullscreen"));
    await sleep(300);
    if (!(await page.evaluate(() => document.fullscreenElement === document.documentElement))) {
        fail("a tap on Full screen did not make the page fill the screen");
    }
    await checkPage("in full screen");
    await tap(await centreOf("#fullscreen"));
    await sleep(300);
    if (await page.evaluate(() => document.fullscreenElement !== null)) {
        fail("a second tap on Full screen did not leave it");
    }

    console.log("-- the page under fingers that would scroll, zoom and select");
    const canvasCentre = await centreOf("#canvas");
    const hints = await centreOf("#hints");
    const swipe = await fingerDown(hints);
    for (let step = 1; step <= 5; ++step) {
        await fingerMove(swipe, [hints[0], hints[1] - step * 60]);
    }
    await fingerUp(swipe);
    const pinch = [
        await fingerDown([canvasCentre[0] - 20, canvasCentre[1]]),
        await fingerDown([canvasCentre[0] + 20, canvasCentre[1]]),
    ];
    for (let step = 1; step <= 5; ++step) {
        await fingerMove(pinch[0], [canvasCentre[0] - 20 - step * 25, canvasCentre[1]]);
        await fingerMove(pinch[1], [canvasCentre[0] + 20 + step * 25, canvasCentre[1]]);
    }
    await fingerUp(pinch[1]);
    await fingerUp(pinch[0]);
    await tap(hints, 50);
    await tap(hints, 50);
    await tap(hints, 1200);
    await sleep(500);
    await checkPage("after a swipe, a pinch, a double tap and a long press");

    console.log("-- the explanation and back");
    const explanationEntry = await settled("title with the explanation entry");
    await tap(await button("Enter"));
    await leaving(explanationEntry, "OK was tapped on the explanation entry");
    const explanation = await settled("explanation");
    await photograph("explanation");
    await tap(await button("Enter"));
    await showing("title", title);

    console.log("-- a game, played by touch until its time runs out");
    let started = 0;
    for (let game = 1; game <= 4; ++game) {
        const played = await playGame(title);
        started = played.started;
        if (played.on) {
            break;
        }
        if (game === 4) {
            fail("the game ended before its time was up");
            break;
        }
        console.log(`the masu was lost in game ${game}; another game`);
        await settled("result");
        await turn("portrait");
        await tapPad("ArrowUp");
        await tap(await button("Enter"));
        await showing("title", title);
    }
    await sleep(Math.max(0, started + 61000 - Date.now()));
    // The canvas holds the picture at the screen's pixels: pictures are compared upright.
    await turn("portrait");
    const result = await settled("result");
    await checkHints(page, "result", "touch");
    if (result === title || result === explanation) {
        fail("the result screen looks like the title or the explanation");
    }
    await photograph("result");

    console.log("-- sharing the score, on its side");
    await turn("landscape");
    await tapPad("ArrowDown");
    const resultShare = await settled("result with the share entry");
    await page.evaluate(() => {
        const open = window.open;
        window.opened = [];
        window.open = (address, ...rest) => {
            window.opened.push({ address, gesture: navigator.userActivation.isActive });
            return open.call(window, address, ...rest);
        };
    });
    const newTab = browser.waitForTarget(target => target.opener() === page.target(), { timeout: 10000 });
    // OK held: the game asks for the tab a frame later, and it must wait for the finger.
    const ok = await fingerDown(await button("Enter"));
    await sleep(500);
    const openedWhileDown = await page.evaluate(() => window.opened.length);
    await fingerUp(ok);
    const tab = await newTab.catch(() => null);
    const opened = await page.evaluate(() => window.opened);
    console.log(`opened: ${JSON.stringify(opened)}`);
    if (openedWhileDown !== 0) {
        fail("the share tab opened while the finger was still on OK, outside a gesture");
    }
    const score = /\/intent\/tweet\?text=(-?[0-9]+)/.exec(opened[0]?.address ?? "")?.[1];
    if (opened.length !== 1 || score === undefined || !opened[0].gesture) {
        fail(`the page opened ${JSON.stringify(opened)}, not once the share address within the touch's gesture`);
    }
    if (!tab) {
        fail("no new tab was opened for the share address");
    } else {
        if (!tab.url().includes(`/intent/tweet?text=${score}%E7%82%B9`)) {
            fail(`the new tab opened ${tab.url()}`);
        }
        await (await tab.page())?.close();
    }
    await showing("result with the share entry", resultShare);
    await photograph("result-share");

    console.log("-- back to the title, upright again");
    await turn("portrait");
    await tapPad("ArrowUp");
    await showing("result", result);
    await tap(await button("Enter"));
    await showing("title", title);
    await photograph("title-again");
    await checkPage("at the end");

    console.log("-- the game's replay, confirmed by the Linux runner");
    const replay = await storedFile(page, "last.replay");
    if (replay === null) {
        fail("the page kept no last.replay");
    } else {
        writeFileSync(join(shots, "last.replay"), replay);
        try {
            execFileSync(runner, [], { input: replay, cwd: shots, stdio: ["pipe", "pipe", "pipe"] });
            console.log(`last.replay: ${replay.length} bytes, confirmed`);
        } catch (error) {
            fail(`the Linux runner disagrees with the page's last.replay: ${error.stderr}`);
        }
        const snapshots = replayKeys(replay);
        const same = (keys, wanted) => keys.length === wanted.length && wanted.every(key => keys.includes(key));
        // A slide: up-left, then only snapshots that hold Up, then up-right.
        const slid = snapshots.some((keys, i) => {
            if (!same(keys, [Up, Left])) {
                return false;
            }
            const rest = snapshots.slice(i + 1);
            const end = rest.findIndex(later => same(later, [Up, Right]));
            return end >= 0 && rest.slice(0, end).every(later => later.includes(Up));
        });
        if (!slid) {
            fail("the replay holds no slide from up-left to up-right with Up held throughout");
        }
        // The switch tapped and let go while the pad is held.
        const together = snapshots.some((keys, i) => {
            if (!keys.includes(Up) || !keys.includes(Z)) {
                return false;
            }
            const rest = snapshots.slice(i + 1);
            const end = rest.findIndex(later => !later.includes(Z));
            return end >= 0 && rest.slice(0, end + 1).every(later => later.includes(Up));
        });
        if (!together) {
            fail("the replay holds no tap on the switch while the pad was held");
        }
    }

    console.log("-- the board's form, by touch");
    // A board named in the address opens the form, whose fields a finger reaches; the Board
    // button closes and opens it. Use is not pressed: the page would then ask that board for
    // sessions, and what Use does is the desktop's (board_game_web).
    const offered = "http://127.0.0.1:9/";
    await page.goto(`${address}?board=${encodeURIComponent(offered)}`);
    await showing("title with a board offered", title);
    const formShown = () =>
        page.$eval("#board-form", form => {
            const { left, top, right, bottom, width } = form.getBoundingClientRect();
            return width > 0 && left >= 0 && top >= 0 && right <= innerWidth && bottom <= innerHeight;
        });
    for (const shown of ["landscape", "portrait"]) {
        await turn(shown);
        if (!(await formShown())) {
            fail(`${shown}: a board named in the address did not open the board's form in the window`);
        }
        await checkPage(`the board's form, ${shown}`);
    }
    await page.screenshot({ path: join(shots, "board-form-portrait.png") });
    if ((await page.$eval("#board-form [name=board]", field => field.value)) !== offered) {
        fail("the board's form does not hold the board the address named");
    }
    await tap(await centreOf("#board-form [name=name]"));
    await touchscreen.send("Input.insertText", { text: "Kaeru" });
    const typed = await page.$eval("#board-form [name=name]", field => [field.value, document.activeElement === field]);
    if (typed[0] !== "Kaeru" || !typed[1]) {
        fail(`a tap on the name field and typing left it ${JSON.stringify(typed)}`);
    }
    await tap(await centreOf("#board-open"));
    if (await formShown()) {
        fail("the Board button did not close the board's form");
    }
    await tap(await centreOf("#board-open"));
    if (!(await formShown())) {
        fail("the Board button did not open the board's form again");
    }
    if ((await page.evaluate(() => localStorage.getItem("lilyhop-board"))) !== null) {
        fail("a board named in the address was kept before Use was pressed");
    }
    await page.goto(address);
    await showing("title without a board", title);

    console.log("-- without a network, the page starts again");
    // The server stops, as the network does for a phone without a signal.
    server.closeAllConnections();
    await new Promise(resolve => server.close(resolve));
    await page.reload();
    await showing("title without a network", title);
} catch (error) {
    fail(`the test stopped: ${error.stack ?? error}`);
} finally {
    await browser.close();
    server.close();
}
finish();
