// The user's folder, mounted from the browser's storage (IndexedDB) and read in before the
// program starts, which app/folders_web.cpp learns from Module.browserStorage. A storage
// that cannot be read is left unmounted: writing to it would replace what it holds with
// nothing, and the game keeps its files in the page's memory instead.
Module["preRun"] = [].concat(Module["preRun"] || [], () => {
    const folder = "/home/web_user/.local/share";
    try {
        FS.mkdirTree(folder);
        FS.mount(IDBFS, {}, folder);
    } catch (error) {
        return;
    }
    addRunDependency("browser storage");
    FS.syncfs(true, error => {
        if (error) {
            FS.unmount(folder);
        } else {
            Module["browserStorage"] = folder;
        }
        removeRunDependency("browser storage");
    });
});
