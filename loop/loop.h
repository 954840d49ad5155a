// What every host of the game shares: the game's start-up on the kit and the frame loop,
// which runs the current screen's step. The game's own programs (the desktop's, the page's),
// the headless runner and the board's verifier all run the game through it; what differs
// among them (folders, settings, the command line, replays, the board client) is theirs.
#pragma once

// Start-up: the kit's settings, kit::init, the first keyboard snapshot and the title
// screen. Throws when the kit does not start.
void startUp();

// The error notice of a game that cannot go on: "an error occurred, ending". Called in a
// handler, it tells the exception's text on standard error.
void showErrorNotice();

// The frame loop. Each refresh of the display services the window's messages, runs the
// steps of the game that are due (kit::stepsDue: 60 a second of real time, one a refresh on
// a 60 Hz display) and presents the picture the last of them drew. A step is the Escape
// test, the keyboard snapshot and the current screen's step, drawn on a cleared back buffer.
//
// A program that may block (the desktop, the runner) calls step alone, which runs refreshes
// as it needs them. The page, which must hand the browser its thread back after each
// refresh, starts each refresh itself (startRefresh) and runs its steps with step while
// stepDue: the same steps, in the same order.
class FrameLoop {
  public:
    // Runs refreshes until a step is due, then runs it, and presents when it is the last of
    // its refresh. false, with the step not run, when the game ends instead: the window has
    // been closed, or Escape was down in the previous step's snapshot.
    bool step();

    // One refresh: services the window's messages and takes the steps due; presents the
    // last picture again when none is. false when the window has been closed.
    bool startRefresh();
    // Whether the current refresh has a step left to run.
    bool stepDue() const { return stepsLeft > 0; }

  private:
    int stepsLeft = 0; // in the current refresh
};
