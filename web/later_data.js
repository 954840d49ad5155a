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
// touch controls' words instead of the keys: the game reads the touch title, which came in
// lilyhop.data beside the other, and then touch_image.data, in their places.
const touchPictures = matchMedia("(pointer: coarse)").matches;
if (touchPictures) {
    // After lilyhop.data is in, before the game starts.
    Module["onRuntimeInitialized"] = () =>
        FS.rename("/usr/share/lilyhop/touch_image/title.png", "/usr/share/lilyhop/image/title.png");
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
