// A whole game of the page in Debian's Chromium, played with real key presses: the title, a
// game played until its 60 seconds run out, the result screen, the score shared, back to the
// title, the explanation and back, the best score kept across a reload, and Escape. It checks
// what a player sees: the screens differ from each other and come back pixel for pixel, the
// shared address is the desktop's byte for byte, the sound runs, and the page logs no error.
// A picture of each screen is kept in SHOTS-FOLDER.
//
// The headless browser's frame rate falls on a busy machine, so nothing here counts frames:
// the frame-exact checks are the recording kit's.
//
// The game's last.replay, as the page keeps it, must be confirmed by the Linux runner.
//
// Usage: node whole_game.mjs PAGE-FOLDER SHARE-SITE VERSION SHOTS-FOLDER RUNNER
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { serve } from "../../web/serve.mjs";
import { launchBrowser, failOnPageErrors, canvasPicture, checkHints, keepCanvas, fail, finish } from "./browser.mjs";
import { storedFile } from "./storage.mjs";

const [pageFolder, shareSite, version, shots, runner] = process.argv.slice(2);
if (!runner) {
    console.error("usage: node whole_game.mjs PAGE-FOLDER SHARE-SITE VERSION SHOTS-FOLDER RUNNER");
    process.exit(2);
}
rmSync(shots, { recursive: true, force: true });
mkdirSync(shots, { recursive: true });

const server = await serve(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/lilyhop.html`;
const browser = await launchBrowser();
const page = await browser.newPage();
await page.setViewport({ width: 800, height: 640 });

failOnPageErrors(page);

// The game's picture: the canvas's pixels, and a digest of them. The game scales its 640 x
// 480 picture to the canvas, which the page sizes to the window; a place in the picture is
// given in the game's own pixels.
async function canvasPixels(place = [0, 0, 640, 480]) {
    return Buffer.from(
        await page.evaluate(place => {
            const canvas = document.getElementById("canvas");
            const [x, y, width, height] = place.map(v => Math.floor((v * canvas.width) / 640));
            return Array.from(
                canvas.getContext("2d").getImageData(x, y, Math.max(width, 1), Math.max(height, 1)).data,
            );
        }, place),
    );
}
const picture = () => canvasPicture(page);
async function digest() {
    return (await picture()).digest;
}
// Keeps the canvas's picture as NAME.png in the shots folder.
const keep = name => keepCanvas(page, join(shots, `${name}.png`));

// Waits up to 10 seconds for the canvas to show the same picture twice, 0.3 seconds apart,
// and not a black one; keeps it as NAME.png and gives its digest.
async function settled(name) {
    let before = await digest();
    for (let i = 0; i < 33; ++i) {
        await sleep(300);
        const after = await picture();
        if (after.digest === before && !after.black) {
            await keep(name);
            return after.digest;
        }
        before = after.digest;
    }
    await keep(name);
    fail(`the ${name} screen did not settle`);
    return before;
}

// Waits up to 10 seconds for the canvas to show the picture WANTED again; keeps it as NAME.png.
async function showing(name, wanted) {
    for (let i = 0; i < 50; ++i) {
        if ((await digest()) === wanted) {
            await keep(name);
            return;
        }
        await sleep(200);
    }
    await keep(name);
    fail(`the ${name} screen is not the one shown before`);
}

// Waits up to 10 seconds for the canvas to show something else than the picture LEFT.
async function leaving(left, what) {
    for (let i = 0; i < 50; ++i) {
        if ((await digest()) !== left) {
            return;
        }
        await sleep(200);
    }
    fail(`the page still shows the same picture after ${what}`);
}

function differ(name, first, otherName, other) {
    if (first === other) {
        fail(`the ${name} and ${otherName} screens look the same`);
    }
}

// A key held long enough for a frame on a slow machine to see it, as a player's is.
async function holdKey(...keys) {
    for (const key of keys) {
        await page.keyboard.down(key);
    }
    await sleep(150);
    for (const key of keys.reverse()) {
        await page.keyboard.up(key);
    }
    await sleep(150);
}

// Whether the marker of the piece under control is on the kaeru, which stands on the left
// bank in row 2, drawn at (0, 64) whatever the river's scroll: the marker's bright yellow
// corner then covers the pixel (3, 74).
async function kaeruMarked() {
    const [red, green, blue] = await canvasPixels([3.5, 74.5, 1, 1]);
    return red > 200 && green > 170 && blue < 130;
}

// Where the playfield shows the best score, and what it showed in the last game played.
const bestPlace = [372, 432, 160, 32];
let bestShown = null;

// Whether the picture changes within 1.5 seconds, as the river does in every play frame.
async function stillMoving(name) {
    const first = await digest();
    for (let i = 0; i < 5; ++i) {
        await sleep(300);
        if ((await digest()) !== first) {
            await keep(name);
            return true;
        }
    }
    return false;
}

// Starts a game from the title and plays it for 58 seconds, the masu under control and kept
// near the top; whether the game was still on then.
async function playGame(title) {
    await holdKey("Enter");
    const started = Date.now();
    await leaving(title, "the game was started");
    // The kaeru starts on the left bank, where a jump up or down always finds a landing place.
    await holdKey("ArrowUp");
    await sleep(500);
    await holdKey("ArrowDown");
    await sleep(500);
    await keep("play");
    bestShown ??= await canvasPixels(bestPlace);
    if (!(await kaeruMarked())) {
        fail("the marker is not on the kaeru at the start of the game");
    }
    // Control to the masu, back to the kaeru and to the masu again, one switch key each.
    await holdKey("z");
    await holdKey("Space");
    await holdKey("c");
    for (let i = 0; i < 3 && (await kaeruMarked()); ++i) {
        await holdKey("c");
    }
    if (await kaeruMarked()) {
        fail("the switch keys did not hand control to the masu");
    }
    // The masu sweeps the river from bank to bank, always upwards where it can, so that it
    // finds the gaps between the lily pads before the river carries it off the bottom.
    while (Date.now() - started < 50000) {
        for (const sweep of ["ArrowLeft", "ArrowRight"]) {
            await page.keyboard.down("ArrowUp");
            await page.keyboard.down(sweep);
            await sleep(3500);
            await page.keyboard.up(sweep);
            await page.keyboard.up("ArrowUp");
        }
    }
    await sleep(Math.max(0, started + 58000 - Date.now()));
    return { started, on: await stillMoving("play-later") };
}

// What the page has kept in the browser's storage as the best score, or null.
function storedBestScore() {
    return storedFile(page, "result.txt");
}

// The sound: the context runs at the mixer's 44.1 kHz, over a second the mixer fills about
// as many samples as the context plays, and they are not silence (the title's music, a
// sound decoded once the title was shown).
async function checkSound() {
    const sound = await page.evaluate(async () => {
        const context = Module.SDL2.audioContext;
        const node = Module.SDL2.audio.scriptProcessorNode;
        const pulling = node.onaudioprocess;
        let frames = 0;
        let loudest = 0;
        node.onaudioprocess = event => {
            frames += event.outputBuffer.length;
            pulling(event);
            for (const sample of event.outputBuffer.getChannelData(0)) {
                loudest = Math.max(loudest, Math.abs(sample));
            }
        };
        const start = context.currentTime;
        await new Promise(resolve => setTimeout(resolve, 1000));
        node.onaudioprocess = pulling;
        return {
            state: context.state,
            rate: context.sampleRate,
            framesPerSecond: frames / (context.currentTime - start),
            loudest,
        };
    });
    console.log(
        `sound: ${sound.state} at ${sound.rate} Hz, the mixer pulled ${Math.round(sound.framesPerSecond)} samples a second, the loudest ${sound.loudest.toFixed(3)}`,
    );
    if (!(sound.loudest > 0.01)) {
        fail(`the title's music is silent (the loudest sample is ${sound.loudest})`);
    }
    if (sound.state !== "running" || sound.rate !== 44100) {
        fail(`the sound is ${sound.state} at ${sound.rate} Hz, not running at 44100 Hz`);
    }
    if (!(sound.framesPerSecond > 0.8 * 44100 && sound.framesPerSecond < 1.2 * 44100)) {
        fail(`the mixer pulled ${sound.framesPerSecond} samples a second, not about 44100`);
    }
}

try {
    console.log(`-- the title, at ${address}`);
    await page.goto(address);
    await settled("first-title");
    // A stored best that any score beats, as the page keeps it: the game must replace it
    // with its score. The page's program runs in the game's folder, mounted from the
    // browser's storage.
    await page.evaluate(
        () =>
            new Promise(resolve => {
                FS.writeFile(`${FS.cwd()}/result.txt`, "-1");
                FS.syncfs(false, resolve);
            }),
    );
    await page.reload();
    const title = await settled("title");
    await page.screenshot({ path: join(shots, "page.png") });
    await checkSound();

    console.log("-- a game, played until its time runs out");
    // Steered blind, the masu can still be trapped in a pocket of lily pads and carried to
    // the bottom, which ends a game early now and then: such a game is played again from the
    // title, up to four games in all.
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
        await settled("result-early");
        await holdKey("ArrowUp");
        await holdKey("Enter");
        await showing("title-after-a-lost-game", title);
    }
    await sleep(Math.max(0, started + 61000 - Date.now()));
    const result = await settled("result");
    differ("title", title, "result", result);
    await checkHints(page, "result", "keys");

    console.log("-- sharing the score");
    await holdKey("ArrowDown");
    const resultShare = await settled("result-share");
    differ("result", result, "result with the share entry", resultShare);
    // What the game hands the browser, and the tab the browser opens for it.
    await page.evaluate(() => {
        const open = window.open;
        window.openedAddresses = [];
        window.open = (address, ...rest) => {
            window.openedAddresses.push(address);
            return open.call(window, address, ...rest);
        };
    });
    const newTab = browser.waitForTarget(target => target.opener() === page.target(), {
        timeout: 10000,
    });
    await holdKey("Enter");
    const tab = await newTab.catch(() => null);
    const opened = await page.evaluate(() => window.openedAddresses);
    const score = /\/intent\/tweet\?text=(-?[0-9]+)/.exec(opened[0] ?? "")?.[1];
    console.log(`score ${score}`);
    // After the score, the post's text percent-encoded as UTF-8: 点で, the pun, ！, a space,
    // #Lilyhop, a space, #Zidarizer, a space and the version.
    const tail = `%E7%82%B9%E3%81%A7Lilyhopped%EF%BC%81%20%23Lilyhop%20%23Zidarizer%20VER${version}`;
    const expected = `${shareSite}/intent/tweet?text=${score}${tail}`;
    if (score === undefined) {
        fail(`the page opened ${JSON.stringify(opened)}, no share address`);
    } else {
        if (opened.length !== 1 || Buffer.compare(Buffer.from(opened[0]), Buffer.from(expected)) !== 0) {
            fail(`the page opened ${JSON.stringify(opened)}, not once ${expected}`);
        }
        if (Number(score) < 0 || Number(score) % 2000 !== 0) {
            fail(`a score of ${score} cannot be made`);
        }
    }
    if (!tab) {
        fail("no new tab was opened for the share address");
    } else if (tab.url() !== new URL(expected).href) {
        fail(`the new tab opened ${tab.url()}, not ${new URL(expected).href}`);
    } else {
        await (await tab.page())?.close();
    }
    await showing("result-shared", resultShare);

    console.log("-- back to the title");
    await holdKey("ArrowUp");
    await showing("result-again", result);
    await holdKey("Enter");
    await showing("title-again", title);

    console.log("-- the explanation and back");
    await holdKey("ArrowDown");
    const titleExplanationEntry = await settled("title-explanation-entry");
    await holdKey("Enter");
    await leaving(titleExplanationEntry, "the explanation was chosen");
    const explanation = await settled("explanation");
    differ("title", title, "explanation", explanation);
    differ("result", result, "explanation", explanation);
    await holdKey("z");
    await showing("title-after-explanation", title);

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
    }

    console.log("-- the best score, kept across a reload");
    const stored = await storedBestScore();
    if (stored !== score) {
        fail(`the browser's storage holds the best score ${stored}, not ${score}`);
    }
    const bestBefore = bestShown;
    await page.reload();
    await showing("title-after-reload", title);
    if ((await storedBestScore()) !== score) {
        fail(`after a reload the browser's storage holds ${await storedBestScore()}, not ${score}`);
    }
    // The first game showed a best score of -1; a game after the reload shows the score
    // made, which any score beats.
    await holdKey("Enter");
    await leaving(title, "a game was started after the reload");
    await sleep(500);
    await keep("play-after-reload");
    const bestAfter = await canvasPixels(bestPlace);
    if (bestBefore === null || bestAfter.equals(bestBefore)) {
        fail("after a reload the playfield shows the best score of before the first game");
    }

    console.log("-- Escape, in play");
    await holdKey("Escape");
    const ended = await page
        .waitForSelector("#ended", { visible: true, timeout: 10000 })
        .catch(() => null);
    await page.screenshot({ path: join(shots, "ended.png") });
    if (!ended) {
        fail("the page does not say that the game has ended");
    } else if (await page.$eval("#canvas", canvas => canvas.getBoundingClientRect().height > 0)) {
        fail("the game's picture still shows after Escape");
    } else {
        await Promise.all([page.waitForNavigation(), page.click("#again")]);
        await showing("title-after-play-again", title);
    }
} catch (error) {
    fail(`the test stopped: ${error.stack ?? error}`);
} finally {
    await browser.close();
    server.close();
}
finish();
