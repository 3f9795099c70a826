#!/usr/bin/env python3
"""The caller's limits on every path a BBS starts the door by, each in a BBS of its own at once:
a stdio visit (a DOOR32.SYS of comm type 0 on a pseudo-terminal) with one minute left, sat on
the pause box, is ended at its time (the game banked as quit, exit code 0); a stdio visit whose
terminal stops taking output, stuck in a write, ends at once on SIGTERM; a socket caller who
sends a burst of thousands of scoreboard keys and hangs up frees the node within seconds, not
after every key of the burst has been acted on.

    test_launch_limits.py --build-dir BUILD --source-dir SOURCE
"""

import fcntl
import os
import signal
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402

PLAYER = "Stdio Caller"
TAB = b"\t"
BURST = 1000          # scoreboard keys sent before the hang-up (each some 30 ms of work)
OTHER_PLAYERS = 30000  # on the scoreboards, so that each key has a table to build
STUCK = 4000          # untaken output: the caller's side of the terminal is full
FREED_WITHIN = 8.0    # seconds from the hang-up to the door's end: the 2.5 s message and slack


def unread(caller):
    """What the door wrote to its terminal that the caller has not taken."""
    return struct.unpack("i", fcntl.ioctl(caller.child.child_fd, termios.FIONREAD,
                                          b"\0" * 4))[0]


def door32(data, comm, minutes):
    path = data.file("DOOR32.SYS")
    with open(path, "w") as f:
        f.write("%d\n0\n38400\nTest BBS\n1\n%s\n%s\n100\n%d\n1\n1\n"
                % (comm, PLAYER, PLAYER, minutes))
    return path


def crowd(data, players):
    """Today's scores of many other callers, so that the scoreboards have something to build."""
    out = bytearray()
    for i in range(players):
        name = ("Player %04d" % i).encode("cp437")
        raw = struct.pack("<BBiiiHHBBBBH", 0xD6, 1, e2e.TEST_DAY, e2e.TEST_DAY, 1000 + i * 7,
                          12, 20, 4, 1, 1, 0, 95)
        out += raw + bytes([len(name)]) + name.ljust(30, b"\0") + bytes(9)
    with open(data.file("vexil.dat"), "wb") as f:
        f.write(out)


def to_scoreboards(results, caller, name):
    """From the title through the menu into the scoreboards; false when a step failed."""
    if not results.require("%s: the menu draws" % name, e2e.menu_shown(caller), caller.dump()):
        return False
    caller.send(b"s")
    return results.require("%s: the scoreboards open" % name,
                           caller.wait_for_text("SCOREBOARDS", 10), caller.dump())


def time_limit_on_stdio(results, vexil):
    name = "stdio, one minute left"
    data = e2e.DataDir(vexil, "minute")
    caller = e2e.PtyCaller([data.program, "-D" + door32(data, 0, 1), e2e.TEST_DATE], data.path)
    try:
        started = time.monotonic()
        if not results.require("%s: the menu draws" % name, e2e.menu_shown(caller),
                               caller.dump()):
            return
        if not e2e.start_today(results, caller, name):
            return
        # The count-in takes no keys, and the pause key turns the pause on and off: it goes
        # once, after a column dropped has shown that the game takes keys.
        if not results.require("%s: the game takes keys" % name, e2e.drop_one(caller),
                               caller.dump()):
            return
        caller.send(b"p")
        if not results.require("%s: the game pauses" % name,
                               caller.wait_for_text("P A U S E D", 15), caller.dump()):
            return
        told = caller.wait_for_text("Your Time Has Expired", 90 - (time.monotonic() - started))
        results.check("%s: the caller is told the time is up" % name, told, caller.dump())
        code = caller.exit_code(10)
        results.check("%s: the door ends with exit code 0 (%.0f s after its start)"
                      % (name, time.monotonic() - started), code == 0, repr(code))
        e2e.check_quit_banked(results, name, data, PLAYER)
    finally:
        caller.hang_up()
        data.remove()


def blocked_write_on_stdio(results, vexil):
    name = "stdio, terminal stops reading"
    data = e2e.DataDir(vexil, "stalled")
    crowd(data, OTHER_PLAYERS)
    caller = e2e.PtyCaller([data.program, "-D" + door32(data, 0, 60), e2e.TEST_DATE], data.path)
    try:
        if not to_scoreboards(results, caller, name):
            return
        caller.stop_reading()
        # Each key redraws a table: keys until the caller's side holds all it takes untaken,
        # then more, whose output the terminal has no room for.
        deadline = time.monotonic() + 20
        while unread(caller) < STUCK and time.monotonic() < deadline:
            caller.send(TAB * 5)
            time.sleep(0.1)
        for _ in range(20):
            caller.send(TAB * 5)
            time.sleep(0.1)
        results.require("%s: the door's output is stuck (%d bytes untaken)"
                        % (name, unread(caller)),
                        caller.child.isalive() and unread(caller) >= STUCK)
        told = time.monotonic()
        os.kill(caller.child.pid, signal.SIGTERM)
        code = rel.exit_code(caller, 15)
        took = time.monotonic() - told
        results.check("%s: SIGTERM ends the door in a blocked write with 0 (%.2f s)"
                      % (name, took), code == 0 and took < FREED_WITHIN, repr(code))
    finally:
        caller.hang_up()
        data.remove()


def burst_then_hang_up(results, telnet, source_dir, vexil):
    name = "socket, keys then hang-up"
    data = e2e.DataDir(vexil, "burst")
    crowd(data, OTHER_PLAYERS)
    bbs = e2e.Bbs(source_dir, [data.program, e2e.TEST_DATE], "door32",
                  tempfile.mkdtemp(prefix="e2e-node-"), door_timeout=240)
    caller = telnet.TelnetCaller(80, 24)
    try:
        if not e2e.connect_when_listening(results, bbs, caller, name):
            return
        if not to_scoreboards(results, caller, name):
            return
        caller.send(TAB * BURST)
        hung_up = time.monotonic()
        caller.hang_up()
        when, words = bbs.expect("DOOR EXITED", 200)
        took = (when if when is not None else time.monotonic()) - hung_up
        results.check("%s: the door is gone within %.0f s of the hang-up (%.2f s), with 0"
                      % (name, FREED_WITHIN, took),
                      words is not None and words[2] == "0" and took < FREED_WITHIN,
                      repr(words))
    finally:
        caller.hang_up()
        bbs.stop()
        data.remove()


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    e2e.run_parallel(results, [
        ("time limit", time_limit_on_stdio, (results, vexil)),
        ("blocked write", blocked_write_on_stdio, (results, vexil)),
        ("burst", burst_then_hang_up, (results, telnet, args.source_dir, vexil)),
    ])
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
