#!/usr/bin/env python3
"""Soak run of the headless runner: random play for many frames, with the runner's resident
memory read every million frames.

    bench/play_soak.py build/tools/lilyhop-headless [FRAMES] [SEED]

The keys change every 1 to 30 frames among none, the arrows (alone and in pairs), the switch
keys and Return, so that games are played, end on time or with the masu at the bottom, and
start again through the result and title screens. The clock moves 17 ms a frame. The state
is looked at every thousand frames, and every million frames the run prints the frames so
far, the games seen (stretches of play between those looks), the best score, and the
runner's VmRSS and VmHWM.
"""
import json
import os
import random
import subprocess
import sys
import tempfile

KEY_CHOICES = [
    "-", "-", "-",
    "200", "208", "203", "205", "200,203", "200,205", "208,203", "208,205", "203,205",
    "44", "46", "57", "28", "44,205", "208,28",
]


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields["VmRSS"], fields["VmHWM"]


def main():
    runner = sys.argv[1]
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    look_every = 1_000
    print_every = 1_000_000
    with tempfile.TemporaryDirectory() as folder:
        process = subprocess.Popen([os.path.abspath(runner)], cwd=folder, text=True,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        process.stdin.write("print none\ntick 17\nstart\n")
        done = 0
        games = 0
        playing = False
        while done < total:
            chunk = []
            goal = min(done + look_every, total) - 1
            while done < goal:
                frames = min(rng.randint(1, 30), goal - done)
                chunk.append(f"keys {rng.choice(KEY_CHOICES)}\nframes {frames}\n")
                done += frames
            chunk.append("print state\nframes 1\nprint none\n")
            done += 1
            process.stdin.write("".join(chunk))
            process.stdin.flush()
            state = json.loads(process.stdout.readline())
            if state["scene"] == 3 and not playing:
                games += 1
            playing = state["scene"] == 3
            if done % print_every == 0 or done == total:
                rss, hwm = memory(process.pid)
                print(f"{done:>10} frames  {games:>5} games  best {state['play']['bestScore']:>6}"
                      f"  VmRSS {rss}  VmHWM {hwm}", flush=True)
        process.stdin.close()
        return process.wait()


if __name__ == "__main__":
    sys.exit(main())
