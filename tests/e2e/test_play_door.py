#!/usr/bin/env python3
"""End to end, a whole board: the one-node BBS (tools/bbs_launcher.py) starts play_door with the
caller's socket inherited; the caller (tools/telnet_caller.py) sees the board preview, drops in,
plays every column of the day with keys split across TCP writes, a few keys a second, and reads
the results screen; vexil.dat then holds the one record of the game with the score shown. A
second caller hangs up in the middle of the game: the door ends by itself with exit code 0 and
the record holds the game so far as quit.

    test_play_door.py --build-dir BUILD --source-dir SOURCE

Exits non-zero on a failure; the last line is "N passed, N failed".
"""

import argparse
import contextlib
import os
import shutil
import struct
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import test_door_probe as harness  # noqa: E402

BOARD = 20261214
COLUMNS = 20
RECORD = 64

# Arrows as terminals send them, each split over TCP writes the way slow links deliver them.
LEFT = [b"\x1b", b"[D"]
RIGHT = [b"\x1b[", b"C"]
UP = [b"\x1bO", b"A"]


def records(data_dir):
    """The records of vexil.dat as dicts of the fields the test reads."""
    path = os.path.join(data_dir, "vexil.dat")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for at in range(0, len(data) - RECORD + 1, RECORD):
        rec = data[at:at + RECORD]
        mark, result, board, played, score, gems, columns = struct.unpack_from("<BBiiiHH", rec)
        name = rec[24:24 + 31]
        out.append({"mark": mark, "result": result, "board": board, "played": played,
                    "score": score, "columns": columns,
                    "name": name[1:1 + min(name[0], 30)].decode("cp437"), "size": len(data)})
    return out


def shown_number(text):
    digits = text.strip().replace(",", "")
    return int(digits) if digits.lstrip("-").isdigit() else None


def drop_column(caller, target):
    """Moves the falling column from the spawn column 2 to target and drops it; a cycle first
    now and then, as callers do."""
    if target % 3 == 0:
        caller.send_writes(UP)
        time.sleep(0.06)
    for _ in range(abs(target - 2)):
        caller.send_writes(LEFT if target < 2 else RIGHT)
        time.sleep(0.06)
    caller.send(b" ")


def drop_in(results, caller, name):
    """The preview, Enter, and the count-in; true when the game runs."""
    shown = caller.wait_for(lambda c: c.find("TODAY'S BOARD") is not None
                            and c.find("ENTER  drop in") is not None, 10)
    if not results.require("%s: the board preview" % name, shown, caller.dump()):
        return False
    results.check("%s: the preview's heading, date and deal" % name,
                  caller.find("Mon Dec 14, 2026") is not None
                  and caller.find("Classic board  \u00b7  20 columns") is not None
                  and caller.find("Nobody has played this one yet.") is not None,
                  caller.dump())
    caller.send(b"\r\x00")
    started = caller.wait_for_text("GO!", 5)
    if not results.require("%s: READY, then GO!" % name, started, caller.dump()):
        return False
    lines = caller.lines()
    results.check("%s: the play screen's frame" % name,
                  caller.find("SCORE TO BEAT") == (56, 9) and caller.find(" NEXT ") == (58, 3)
                  and caller.find("RANK ON THIS BOARD") == (5, 19)
                  and "Left/Right Move  Up Cycle  Down Soft  Space Drop" in lines[23]
                  and caller.find("You are first in!") == (56, 10), caller.dump())
    return True


@contextlib.contextmanager
def game(results, telnet, source_dir, door, data_dir, mode, name):
    """A caller of the BBS in the game, play just started: (bbs, caller), or None when it did
    not come to that."""
    argv = door + ["-H" + data_dir, "-B%d" % BOARD, "-T%d" % BOARD, "-C%d" % COLUMNS]
    with harness.visit(results, telnet, source_dir, argv, mode, name) as v:
        if v is None or not drop_in(results, v[1], name):
            yield None
            return
        time.sleep(0.3)
        yield v[0], v[1]


def whole_board(results, bbs, caller, data_dir, name):
    for i in range(COLUMNS):
        drop_column(caller, i % 6)
        time.sleep(0.35)
    done = caller.wait_for_text("BOARD COMPLETE!", 15)
    if not results.require("%s: the results screen after the last column" % name, done,
                           caller.dump()):
        return
    final = caller.find("FINAL SCORE")
    shown = shown_number(caller.line(final[1])[42:56]) if final else None
    results.check("%s: results: every column dropped, the finish bonus, the first score"
                  % name,
                  caller.find("20 of 20") is not None and caller.find("+1,000") is not None
                  and caller.find("First score on this board!") is not None
                  and shown is not None, caller.dump())
    # A key in the first 400 ms is taken as one held from play and thrown away: sent until the
    # door has ended.
    words = None
    deadline = time.monotonic() + 10
    while words is None and time.monotonic() < deadline:
        try:
            caller.send(b"x")
        except OSError:
            pass  # the door ended as the key went out: its report line comes
        _, words = bbs.expect("DOOR EXITED", 1)
    results.check("%s: a key after the results ends the door with exit code 0" % name,
                  words is not None and words[2] == "0", repr(words))
    recs = records(data_dir)
    results.check("%s: vexil.dat holds the one record: all columns dropped, the score shown"
                  % name,
                  len(recs) == 1 and recs[0]["size"] == RECORD and recs[0]["mark"] == 0xD6
                  and recs[0]["result"] == 1 and recs[0]["score"] == shown
                  and recs[0]["columns"] == COLUMNS and recs[0]["board"] == BOARD
                  and recs[0]["played"] == BOARD and recs[0]["name"] == "Tester",
                  "shown %r, records %r" % (shown, recs))


def hang_up_mid_game(results, bbs, caller, data_dir, name):
    for target in (0, 5, 1):
        drop_column(caller, target)
        time.sleep(0.5)
    settled = caller.wait_for(lambda c: c.find("17 of 20") is not None, 5)
    results.require("%s: three columns placed" % name, settled, caller.dump())
    score = shown_number(caller.line(4)[4:24])
    hung_up = time.monotonic()
    caller.hang_up()
    when, words = bbs.expect("DOOR EXITED", 10)
    took = when - hung_up if when else -1
    results.check("%s: the door ends by itself with exit code 0 (%.2f s)" % (name, took),
                  words is not None and words[2] == "0" and 0 <= took < 6, repr(words))
    recs = records(data_dir)
    results.check("%s: the record holds the game so far as quit" % name,
                  len(recs) == 1 and recs[0]["result"] == 3 and score is not None
                  and recs[0]["score"] == score and recs[0]["columns"] == 3
                  and recs[0]["name"] == "Node 1 caller",
                  "shown %r, records %r" % (score, recs))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))
    args = parser.parse_args()

    try:
        telnet = harness.import_tools(args.source_dir)
        telnet.TelnetCaller()
    except RuntimeError:
        if os.path.exists(harness.DEBIAN_PYTHON) and os.path.realpath(sys.executable) != \
                os.path.realpath(harness.DEBIAN_PYTHON):
            os.execv(harness.DEBIAN_PYTHON, [harness.DEBIAN_PYTHON] + sys.argv)
        print("python3-pyte is not installed")
        print("0 passed, 1 failed")
        return 1

    results = harness.Results()
    build = os.path.abspath(args.build_dir)
    door = next((p for p in (os.path.join(build, "tests", "play_door"),
                             os.path.join(build, "play_door")) if os.path.exists(p)), None)
    if door is None:
        results.check("play_door is built in %s" % build, False)
    else:
        for case, mode, name in ((whole_board, "door32", "whole board"),
                                 (hang_up_mid_game, "cmdline", "hang-up mid-game")):
            data_dir = tempfile.mkdtemp(prefix="e2e-play-")
            try:
                with game(results, telnet, args.source_dir, [door], data_dir, mode, name) as g:
                    if g is not None:
                        case(results, g[0], g[1], data_dir, name)
            except Exception:  # noqa: BLE001 - reported as one failure, the run goes on
                results.check("%s ran to the end" % case.__name__, False, traceback.format_exc())
            finally:
                shutil.rmtree(data_dir, ignore_errors=True)

    print("%d passed, %d failed" % (results.passed, results.failed))
    return 1 if results.failed else 0


if __name__ == "__main__":
    sys.exit(main())
