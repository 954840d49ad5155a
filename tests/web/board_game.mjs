// The page on a local online board, in Debian's Chromium: a board named in the page's address
// is only offered until the player presses Use; a game played in the page reaches the board
// with the score of its replay; the board's page lists it, and its watch link plays the replay
// in the page, without a disagreement, back to the title. The board serves the page (--page),
// as a board for the public does. Pictures of the result screen's line and of the watched
// game's end stay in SHOTS-FOLDER.
//
// Usage: node board_game.mjs PAGE-FOLDER BOARD SHOTS-FOLDER
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { launchBrowser, canvasPicture, keepCanvas, fail, finish } from "./browser.mjs";
import { storedFile } from "./storage.mjs";

const [pageFolder, boardProgram, shots] = process.argv.slice(2);
if (!shots) {
    console.error("usage: node board_game.mjs PAGE-FOLDER BOARD SHOTS-FOLDER");
    process.exit(2);
}
rmSync(shots, { recursive: true, force: true });
mkdirSync(shots, { recursive: true });

// The board, on a free port, with its data in a folder of its own.
const data = mkdtempSync(join(tmpdir(), "lilyhop-board-web-"));
const board = spawn(boardProgram, ["--data", data, "--make-key", "--listen", "127.0.0.1:0",
                                   "--sessions-per-minute", "0", "--page", pageFolder],
                    { stdio: ["ignore", "pipe", "ignore"] });
const origin = await new Promise((resolve, reject) => {
    let out = "";
    board.stdout.on("data", chunk => {
        out += chunk;
        const listening = out.match(/listening on (http:\/\/[0-9.:]+)\//);
        if (listening) {
            resolve(listening[1]);
        }
    });
    board.on("exit", () => reject(new Error("the board did not start")));
});
async function entries() {
    const answer = await fetch(`${origin}/api/v1/boards/all`);
    return (await answer.json()).entries;
}

const browser = await launchBrowser();
const page = await browser.newPage();
await page.setViewport({ width: 800, height: 760 });
page.on("pageerror", error => fail(`the page threw: ${error.message}`));
// The game's notices (a replay that does not agree, say) are alerts.
page.on("dialog", async dialog => {
    fail(`the page showed an alert: ${dialog.message()}`);
    await dialog.dismiss();
});

const digest = async () => (await canvasPicture(page)).digest;
const keep = name => keepCanvas(page, join(shots, `${name}.png`));
// Waits up to SECONDS for the canvas to show the same picture for HOLD ms; keeps it.
async function settled(name, seconds = 20, hold = 1000) {
    let before = await digest();
    let since = Date.now();
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
        await sleep(250);
        const now = await digest();
        if (now !== before) {
            before = now;
            since = Date.now();
        } else if (Date.now() - since >= hold) {
            await keep(name);
            return now;
        }
    }
    await keep(name);
    fail(`the ${name} picture did not settle`);
    return before;
}
async function holdKey(key) {
    await page.keyboard.down(key);
    await sleep(150);
    await page.keyboard.up(key);
    await sleep(150);
}

try {
    console.log("-- a board in the address is offered, not used");
    const gamePage = `${origin}/game/lilyhop.html`;
    await page.goto(`${gamePage}?board=${encodeURIComponent(origin + "/")}`);
    const offered = await page.evaluate(() => ({
        field: document.forms["board-form"].elements.board.value,
        stored: localStorage.getItem("lilyhop-board"),
    }));
    if (offered.field !== `${origin}/` || offered.stored !== null) {
        fail(`the offered board: ${JSON.stringify(offered)}`);
    }

    console.log("-- the player confirms the board and a name");
    await page.evaluate(() => {
        document.forms["board-form"].elements.name.value = "Kaeru";
    });
    await Promise.all([page.waitForNavigation(), page.click("#board-form button")]);
    const title = await settled("title");
    await sleep(1500); // the session, asked for at the title

    console.log("-- a game, left to the river");
    await page.focus("#canvas");
    await holdKey("Enter");
    await holdKey("c");
    await settled("result", 90, 3000);
    await sleep(3000); // the board's answer
    await settled("result-line", 30, 2000);
    const replay = await storedFile(page, "last.replay");
    const score = Number((replay || "").match(/^expect play.score (-?\d+)$/m)?.[1]);
    const onBoard = await entries();
    if (!onBoard.some(entry => entry.name === "Kaeru" && entry.score === score)) {
        fail(`the board does not hold Kaeru's ${score}: ${JSON.stringify(onBoard)}`);
    }

    console.log("-- the board's page lists it, and its watch link plays it back to the title");
    await page.goto(`${origin}/`);
    const link = await page.evaluate(() => {
        const row = document.querySelector("#all tr[data-id]");
        return row && { text: row.textContent, href: row.querySelector("a").href };
    });
    if (!link || !link.text.includes("Kaeru") || !link.text.includes(String(score))) {
        fail(`the board's page does not list the game: ${JSON.stringify(link)}`);
    }
    if (link && link.href.includes("?replay=")) {
        const started = Date.now();
        await page.goto(link.href);
        // The replay plays at the game's pace to its result, then the title comes back.
        const end = Date.now() + 90_000;
        let played = false;
        let back = false;
        while (!back && Date.now() < end) {
            await sleep(250);
            const now = await digest();
            played = played || now !== title;
            back = played && now === title;
        }
        await keep("watched-back-at-title");
        // The game in the page took its steps at 60 a second.
        const steps = (replay.match(/^frames (\d+)$/gm) || [])
            .reduce((sum, line) => sum + Number(line.split(" ")[1]), 0);
        const seconds = (Date.now() - started) / 1000;
        console.log(`watched a game of ${steps} steps in ${seconds} s`);
        if (!back) {
            fail("the watched replay did not play and come back to the title");
        } else if (seconds < steps / 60) {
            fail(`the watched game of ${steps} steps was over in ${seconds} s`);
        }
    } else {
        fail(`the entry's link does not watch its replay: ${link && link.href}`);
    }
} finally {
    await browser.close();
    board.kill();
    rmSync(data, { recursive: true, force: true });
}

finish();
