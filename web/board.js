// The page's side of the online board, and watching a replay.
//
// The board and the player's name come from the small form beside the picture (on a phone, a
// panel over it that the Board button opens), kept in the browser's storage, and reach the program as its arguments (--board URL --name NAME), read
// when it starts. A board named in the page's address (?board=URL) only fills the form: it
// is used once the player presses "Use", so that a shared link signs nobody up.
//
// ?replay=URL plays that replay as the desktop game's --replay does, then the title: the
// page fetches its text before the program starts and writes it into the program's files.
"use strict";
(() => {
  const address = new URL(location.href);
  const form = document.getElementById("board-form");
  const boardField = form.elements.board;
  const nameField = form.elements.name;
  const status = document.getElementById("board-status");

  const saved = { board: localStorage.getItem("lilyhop-board") || "",
                  name: localStorage.getItem("lilyhop-name") || "" };
  boardField.value = saved.board;
  nameField.value = saved.name;
  // On a phone the form is a panel over the picture, opened and closed by the Board button.
  const opener = document.getElementById("board-open");
  const showForm = shown => {
    document.body.classList.toggle("board-open", shown);
    opener.setAttribute("aria-expanded", String(shown));
  };
  opener.addEventListener("click", () => showForm(!document.body.classList.contains("board-open")));

  const offered = address.searchParams.get("board");
  if (offered && offered !== saved.board) {
    boardField.value = offered;
    status.textContent = "This link names a board. Press Use to send your games there.";
    showForm(true);
  } else {
    status.textContent = saved.board ? "Your games go to this board." : "No board: games stay here.";
  }

  form.addEventListener("submit", event => {
    event.preventDefault();
    const board = boardField.value.trim();
    if (board && !/^https?:\/\//.test(board)) {
      status.textContent = "A board's address begins with http:// or https://.";
      return;
    }
    localStorage.setItem("lilyhop-board", board);
    localStorage.setItem("lilyhop-name", nameField.value.trim());
    // The program takes its board when it starts.
    address.searchParams.delete("board");
    location.replace(address.href);
  });
  // The form's keys are the form's, not the game's: the game's keyboard handling, on the
  // window, would see them, and cancel a character's keypress before it reaches the field.
  for (const type of ["keydown", "keypress", "keyup"]) {
    form.addEventListener(type, event => event.stopPropagation());
  }

  const programArguments = [];
  if (saved.board) {
    programArguments.push("--board", saved.board);
    if (saved.name) {
      programArguments.push("--name", saved.name);
    }
  }
  const watched = address.searchParams.get("replay");
  if (watched) {
    const file = "/tmp/watched.replay";
    programArguments.push("--replay", file);
    Module.preRun = (Module.preRun || []).concat(() => {
      // The program's run waits for the replay: its own functions, the globals of its script.
      addRunDependency("watched replay");
      fetch(new URL(watched, location.href))
        .then(answer => answer.ok ? answer.text() : Promise.reject(new Error(answer.statusText)))
        .then(text => FS.writeFile(file, text))
        .catch(error => {
          // The program says it cannot read the replay, as for a missing file.
          console.error("the replay " + watched + " cannot be fetched: " + error.message);
        })
        .finally(() => removeRunDependency("watched replay"));
    });
  }
  // After any arguments the page was given already.
  Module.arguments = (Module.arguments || []).concat(programArguments);
})();
