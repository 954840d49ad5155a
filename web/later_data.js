// What the title's first frame does not need comes after it: the page fetches the game's
// pictures (image.data, 0.35 MB), its sounds (sound.data, 1.9 MB) and the code page tables
// (code_pages.data, 0.15 MB) once the program runs, one after the other, so that they take
// none of the network's bandwidth from what the first frame needs, and puts each where the
// game reads its data. The pictures come first, as the next screen shows them at once; the
// tables last, as only archive names beyond ASCII need them, and the game's own are ASCII.
// Until the pictures and the sounds are in, Module.picturesToCome and Module.soundsToCome
// are set, and the game's kit holds the pictures and sounds it loads meanwhile until they
// come (kit/sdl/graphics.cpp, kit/sdl/sound.cpp); a name that needs the tables before they
// came does not convert, and the game says why (archive/text_tables.cpp). A fetch that
// fails leaves the game without them, and says so.
//
// On a touch screen (as touch.css and touch.js tell it) the title and the result show the
// touch controls' words instead of the keys: the game reads the touch title and then
// touch_image.data in their places. The touch title is a file of its own, so that a desktop
// never downloads it: the page asks for it at once, beside the wasm and lilyhop.data, and
// the program waits for it, to put it over the keys' title once lilyhop.data is in. Without
// it the title shows the keys, and the page says so.
const touchPictures = matchMedia("(pointer: coarse)").matches;
if (touchPictures) {
    // The program waits for it only from its preRun, once the wasm is in; a failure before
    // then is handled here, or the browser would report a rejection of its own.
    const touchTitle = fetch("lilyhop.touch_title.png")
        .then(async response => {
            if (!response.ok) {
                throw new Error(`${response.status} ${response.statusText}`);
            }
            return new Uint8Array(await response.arrayBuffer());
        })
        .catch(error => {
            console.error(`The touch screen's title did not load, the keys' is shown: ${error.message}`);
            return null;
        });
    let touchTitleBytes = null;
    Module["preRun"] = [].concat(Module["preRun"] || [], () => {
        addRunDependency("touch title");
        touchTitle.then(bytes => {
            touchTitleBytes = bytes;
            removeRunDependency("touch title");
        });
    });
    // After lilyhop.data is in, before the game starts.
    Module["onRuntimeInitialized"] = () => {
        if (touchTitleBytes) {
            FS.writeFile("/usr/share/lilyhop/image/title.png", touchTitleBytes);
        }
    };
}
Module["picturesToCome"] = true;
Module["soundsToCome"] = true;
Module["postRun"] = [].concat(Module["postRun"] || [], async () => {
    const later = [
        { file: "image.data", fetched: touchPictures ? "touch_image.data" : "image.data",
          flag: "picturesToCome", what: "pictures" },
        { file: "sound.data", fetched: "sound.data", flag: "soundsToCome", what: "sounds" },
        { file: "code_pages.data", fetched: "code_pages.data", what: "code page tables" },
    ];
    // (No destructuring here: this Emscripten's JavaScript optimizer mangles it.)
    for (const part of later) {
        try {
            const response = await fetch(`lilyhop.${part.fetched}`);
            if (!response.ok) {
                throw new Error(`${response.status} ${response.statusText}`);
            }
            const bytes = new Uint8Array(await response.arrayBuffer());
            FS.writeFile(`/usr/share/lilyhop/${part.file}`, bytes);
        } catch (error) {
            console.error(`The game's ${part.what} did not load: ${error.message}`);
        } finally {
            if (part.flag) {
                Module[part.flag] = false;
            }
        }
    }
});
