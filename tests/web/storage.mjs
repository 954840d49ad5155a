// The files the page keeps in the browser's storage (IndexedDB), as the game's folder
// mounted there holds them.

// The content of a file of the game's folder as text, or null when the storage has none.
export function storedFile(page, name) {
    return page.evaluate(
        name =>
            new Promise(resolve => {
                const opening = indexedDB.open("/home/web_user/.local/share");
                opening.onerror = () => resolve(null);
                opening.onsuccess = () => {
                    const database = opening.result;
                    if (!database.objectStoreNames.contains("FILE_DATA")) {
                        resolve(null);
                        return;
                    }
                    const reading = database
                        .transaction("FILE_DATA")
                        .objectStore("FILE_DATA")
                        .get(`/home/web_user/.local/share/lilyhop/${name}`);
                    reading.onsuccess = () =>
                        resolve(reading.result ? new TextDecoder().decode(reading.result.contents) : null);
                    reading.onerror = () => resolve(null);
                };
            }),
        name,
    );
}
