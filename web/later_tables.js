// The code page tables (lilyhop.code_pages.data), by which the game converts archive names
// beyond ASCII, come after the first frame: the game's own names are ASCII and need none.
// The page fetches them once the program runs and puts them where the archive layer reads
// them (archive/text_web.cpp). A fetch that fails says so; a name beyond ASCII then does not
// convert, and the game says why when one first needs them.
Module["postRun"] = [].concat(Module["postRun"] || [], () => {
    fetch("lilyhop.code_pages.data")
        .then(response => {
            if (!response.ok) {
                throw new Error(`${response.status} ${response.statusText}`);
            }
            return response.arrayBuffer();
        })
        .then(bytes => FS.writeFile("/usr/share/lilyhop/code_pages.data", new Uint8Array(bytes)))
        .catch(error => console.error(`The code page tables did not load: ${error.message}`));
});
