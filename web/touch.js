// The page's touch controls, for a phone or a tablet: a direction pad, a button that hands
// control to the other piece and a confirm button, beside or below the picture (touch.css
// shows them where the main pointer is coarse). Each stands for a key, named by its data-key
// as KeyboardEvent.code names it; the game takes the keys they hold once a frame, in the same
// snapshot as the keyboard's (kit/sdl/touch_web.cpp), so a game played by touch replays and
// scores as one played with keys.
"use strict";

globalThis.touchControls = (() => {
    // SDL's scancodes (the USB keyboard usages) of the keys the controls stand for.
    const scancodes = { ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, KeyZ: 29, Enter: 40 };
    // The pad's eight directions, a 45° sector each, counterclockwise from the right.
    const directions = [
        ["ArrowRight"],
        ["ArrowUp", "ArrowRight"],
        ["ArrowUp"],
        ["ArrowUp", "ArrowLeft"],
        ["ArrowLeft"],
        ["ArrowDown", "ArrowLeft"],
        ["ArrowDown"],
        ["ArrowDown", "ArrowRight"],
    ];
    // Within this part of the pad's radius from its centre a finger points nowhere.
    const deadZone = 0.25;

    // The keys each finger on a control holds, by pointer id.
    const fingers = new Map();
    // The keys pressed since the game last took them: a tap shorter than a frame still counts.
    const tapped = new Set();
    // A tab asked for while a finger was down, opened as it lifts.
    let waitingAddress = null;

    function heldKeys() {
        return new Set([...fingers.values()].flat());
    }

    function hold(pointerId, keys) {
        const before = heldKeys();
        fingers.set(pointerId, keys);
        for (const key of keys) {
            if (!before.has(key)) {
                tapped.add(key);
            }
        }
        showHeld();
    }

    function lift(pointerId) {
        if (!fingers.delete(pointerId)) {
            return;
        }
        showHeld();
        // A finger lifting from the screen is a gesture the browser lets open a tab.
        if (waitingAddress !== null) {
            window.open(waitingAddress, "_blank");
            waitingAddress = null;
        }
    }

    function showHeld() {
        const held = heldKeys();
        for (const element of document.querySelectorAll("#touch [data-key]")) {
            element.classList.toggle("held", held.has(element.dataset.key));
        }
    }

    // The keys of the pad's direction under a finger at (x, y) in the page.
    function padKeys(pad, x, y) {
        const box = pad.getBoundingClientRect();
        const radius = box.width / 2;
        const dx = x - (box.left + radius);
        const dy = y - (box.top + box.height / 2);
        if (Math.hypot(dx, dy) < deadZone * radius) {
            return [];
        }
        const sector = Math.round(Math.atan2(-dy, dx) / (Math.PI / 4));
        return directions[(sector + 8) % 8];
    }

    // Each control follows its own fingers: captured, a finger slid off the pad still steers,
    // and one slid off a button still holds it.
    function follow(control, keysAt) {
        control.addEventListener("pointerdown", event => {
            event.preventDefault();
            control.setPointerCapture(event.pointerId);
            hold(event.pointerId, keysAt(event));
        });
        control.addEventListener("pointermove", event => {
            if (fingers.has(event.pointerId)) {
                hold(event.pointerId, keysAt(event));
            }
        });
        for (const end of ["pointerup", "pointercancel", "lostpointercapture"]) {
            control.addEventListener(end, event => lift(event.pointerId));
        }
    }

    function start() {
        const pad = document.getElementById("pad");
        follow(pad, event => padKeys(pad, event.clientX, event.clientY));
        for (const button of document.querySelectorAll("#buttons [data-key]")) {
            follow(button, () => [button.dataset.key]);
        }
        // Safari scrolls, zooms and shows a callout on touches that pointer events and CSS
        // alone leave to it. The page's own buttons (Full screen, Play again) keep their
        // touches, whose clicks a cancelled touch start would take away, and so does the board's
        // form, whose fields a finger must reach.
        if (matchMedia("(pointer: coarse)").matches) {
            for (const gesture of ["touchstart", "touchmove", "gesturestart"]) {
                document.addEventListener(
                    gesture,
                    event => {
                        const target = event.target instanceof Element ? event.target : null;
                        // Chromium hands some touches over as no longer cancelable (a page
                        // slow to answer); cancelling one would only log a complaint.
                        const own = target?.closest("button:not([data-key]), #board-form");
                        if (event.cancelable && !own) {
                            event.preventDefault();
                        }
                    },
                    { passive: false },
                );
            }
        }
        const fullscreen = document.getElementById("fullscreen");
        if (document.fullscreenEnabled) {
            fullscreen.hidden = false;
            fullscreen.addEventListener("click", () => {
                if (document.fullscreenElement) {
                    document.exitFullscreen();
                } else {
                    // Refused, the page keeps its own full-window layout.
                    document.documentElement.requestFullscreen().catch(() => {});
                }
            });
        }
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", start);
    } else {
        start();
    }

    return {
        // The scancodes of the keys held now and of those tapped since the last call.
        takeKeys() {
            const keys = new Set([...heldKeys(), ...tapped]);
            tapped.clear();
            return [...keys].map(key => scancodes[key]);
        },
        // Whether the address waits for a finger on a control to lift before it opens: a
        // touch is a gesture only once it ends, and a tab opened outside one is stopped.
        openWhenLifted(address) {
            if (fingers.size === 0) {
                return false;
            }
            waitingAddress = address;
            return true;
        },
    };
})();
