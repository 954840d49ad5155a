// The game's sounds (sound.data, 1.9 MB of the page's 2.3 MB of data) come after the first
// frame: the page fetches them once the program runs, so that they take none of the
// network's bandwidth from what the first frame needs, and puts them where the game reads
// its data. Until they are in, Module.soundsToCome is set, and the game's kit holds the
// sounds it loads meanwhile until they come (kit/sdl/sound.cpp). A fetch that fails leaves
// the game silent, and says so.
Module["soundsToCome"] = true;
Module["postRun"] = [].concat(Module["postRun"] || [], () => {
    fetch("lilyhop.sound.data")
        .then(response => {
            if (!response.ok) {
                throw new Error(`${response.status} ${response.statusText}`);
            }
            return response.arrayBuffer();
        })
        .then(bytes => FS.writeFile("/usr/share/lilyhop/sound.data", new Uint8Array(bytes)))
        .catch(error => console.error(`The game's sounds did not load: ${error.message}`))
        .finally(() => {
            Module["soundsToCome"] = false;
        });
});
