// Saves that the browser's storage (IndexedDB) refuses or fails. M switches the sound and
// saves the settings file at once, on the title: the first save is stored; then, with the
// storage made to fail, a save is reported as not saved, at once or when the storage fails
// it, and the game's files, as the page's program reads them, are what the storage holds; once the storage works again the
// game saves as before, and a reload reads the files in as they were saved. The page must
// not throw on the way.
//
// Usage: node storage_faults.mjs PAGE-FOLDER
import { setTimeout as sleep } from "node:timers/promises";
import { serve } from "../../web/serve.mjs";
import { launchBrowser, fail, finish } from "./browser.mjs";

const [pageFolder] = process.argv.slice(2);
if (!pageFolder) {
    console.error("usage: node storage_faults.mjs PAGE-FOLDER");
    process.exit(2);
}

// Runs in the page before its own script: the storage's writes fail as window.storageFault
// says, and work while it is unset.
function faultyStorage() {
    const transaction = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (stores, mode, ...rest) {
        // The browser closed the page's connection, as it does when the site's data is
        // cleared.
        if (window.storageFault === "closed" && mode === "readwrite") {
            throw new DOMException("the connection is closing", "InvalidStateError");
        }
        return transaction.call(this, stores, mode, ...rest);
    };
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...values) {
        // The storage refuses each write at once.
        if (window.storageFault === "refused") {
            throw new DOMException("the storage refuses writes", "UnknownError");
        }
        const request = put.apply(this, values);
        // The storage takes the writes, then their transaction fails before it is
        // committed, as when the disk is full.
        if (window.storageFault === "aborted") {
            this.transaction.abort();
        }
        // The storage takes the writes, then fails their transaction after the save has
        // returned to the game, which goes on without waiting for the storage.
        if (window.storageFault === "failed later") {
            request.addEventListener("success", () => request.transaction.abort());
        }
        return request;
    };
}

// The files of the game's folder, name to text: as the page's program reads them, and as
// the browser's storage holds them.
function gameFiles(page) {
    return page.evaluate(async () => {
        const folder = FS.cwd();
        const read = {};
        for (const name of FS.readdir(folder)) {
            if (FS.isFile(FS.stat(`${folder}/${name}`).mode)) {
                read[name] = FS.readFile(`${folder}/${name}`, { encoding: "utf8" });
            }
        }
        const database = await new Promise((resolve, reject) => {
            const opening = indexedDB.open("/home/web_user/.local/share");
            opening.onsuccess = () => resolve(opening.result);
            opening.onerror = () => reject(opening.error);
        });
        const stored = await new Promise((resolve, reject) => {
            const files = {};
            const cursor = database
                .transaction("FILE_DATA")
                .objectStore("FILE_DATA")
                .openCursor(IDBKeyRange.bound(`${folder}/`, `${folder}/\uffff`));
            cursor.onsuccess = () => {
                const entry = cursor.result;
                if (!entry) {
                    resolve(files);
                    return;
                }
                const name = entry.key.slice(folder.length + 1);
                if (!name.includes("/") && entry.value.contents) {
                    files[name] = new TextDecoder().decode(entry.value.contents);
                }
                entry.continue();
            };
            cursor.onerror = () => reject(cursor.error);
        });
        database.close();
        return { read, stored };
    });
}

// Fails unless the page reads the game's files as the storage holds them, settings with
// the mute line WANTED among them.
async function checkFiles(page, when, wanted) {
    const { read, stored } = await gameFiles(page);
    const [readText, storedText] = [read, stored].map(files =>
        JSON.stringify(Object.entries(files).sort()),
    );
    if (readText !== storedText) {
        fail(`${when}, the page reads ${readText} but the storage holds ${storedText}`);
    } else if (!stored.settings?.split("\n").includes(wanted)) {
        fail(`${when}, the settings stored are ${JSON.stringify(stored.settings)}, not ${wanted}`);
    }
}

// Waits up to 10 seconds for the storage to hold settings with the mute line WANTED.
async function stored(page, wanted) {
    for (let i = 0; i < 50; ++i) {
        const { stored } = await gameFiles(page);
        if (stored.settings?.split("\n").includes(wanted)) {
            return true;
        }
        await sleep(200);
    }
    return false;
}

// Waits for the game to run in its folder, once the storage is read in, and show its title.
function titleShown(page) {
    return page.waitForFunction(
        () =>
            typeof FS === "object" &&
            FS.cwd().endsWith("/lilyhop") &&
            Module.canvas
                .getContext("2d")
                .getImageData(0, 0, 640, 480)
                .data.some((value, i) => i % 4 !== 3 && value !== 0),
        { timeout: 20000, polling: 200 },
    ).catch(() => {
        throw new Error("the page did not show its title in the game's folder within 20 s");
    });
}

// Switches the sound with M, held long enough for a frame on a slow machine to see it.
async function switchSound(page) {
    await page.keyboard.down("m");
    await sleep(150);
    await page.keyboard.up("m");
    await sleep(150);
}

const server = await serve(pageFolder);
const address = `http://127.0.0.1:${server.address().port}/lilyhop.html`;
const browser = await launchBrowser();
try {
    for (const fault of ["refused", "aborted", "closed", "failed later"]) {
        console.log(`-- the storage's writes ${fault}`);
        // A storage of the case's own.
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        const errors = [];
        page.on("console", message => message.type() === "error" && errors.push(message.text()));
        page.on("pageerror", error => fail(`${fault}: the page threw: ${error.message}`));
        await page.evaluateOnNewDocument(faultyStorage);
        await page.goto(address);
        await titleShown(page);

        await switchSound(page);
        if (!(await stored(page, "mute=1"))) {
            fail(`${fault}: the storage does not hold the settings saved before the fault`);
        }
        await checkFiles(page, `${fault}: before the fault`, "mute=1");

        await page.evaluate(fault => (window.storageFault = fault), fault);
        await switchSound(page);
        let told = false;
        for (let i = 0; i < 50 && !told; ++i) {
            told = errors.some(text => /settings not saved: I\/O error/.test(text));
            await sleep(200);
        }
        if (!told) {
            const logged = JSON.stringify(errors);
            fail(`${fault}: the page did not tell that the settings were not saved: ${logged}`);
        }
        await page.evaluate(() => (window.storageFault = undefined));
        await checkFiles(page, `${fault}: after the failed save`, "mute=1");

        // Two more switches: the sound back on, then off, which the storage must hold now.
        await switchSound(page);
        await switchSound(page);
        if (!(await stored(page, "mute=0"))) {
            fail(`${fault}: the game's saves are not stored once the storage works again`);
        }
        await checkFiles(page, `${fault}: once the storage works again`, "mute=0");
        // The page reads in what its saves stored, folders and all.
        await page.reload();
        await titleShown(page);
        await checkFiles(page, `${fault}: after a reload`, "mute=0");
        await context.close();
    }
} catch (error) {
    fail(`the test stopped: ${error.stack ?? error}`);
} finally {
    await browser.close();
    server.close();
}
finish();
