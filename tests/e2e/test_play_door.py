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
import vexil_e2e as e2e  # noqa: E402

BOARD = 20261214
COLUMNS = 20
RECORD = 64

# Arrows as terminals send them, each split over TCP writes the way slow links deliver them.
LEFT = [b"\x1b", b"[D"]
RIGHT = [b"\x1b[", b"C"]
UP = [b"\x1bO", b"A"]
QUIT_BOX = "QUIT BOARD?"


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
    now and then, as callers do. Gives the longest time a split key took to send."""
    took = 0.0
    if target % 3 == 0:
        took = max(took, caller.send_writes(UP))
    for _ in range(abs(target - 2)):
        took = max(took, caller.send_writes(LEFT if target < 2 else RIGHT))
    caller.send(b" ")
    return took


def placed(caller, left, target, timeout=15):
    """Drops the falling column, the count showing left columns, at target and waits until the
    count shows it placed. Keys go only once the column before is seen placed: one sent while
    that column locks would move it, or be taken for the next."""
    for _ in range(3):
        took = drop_column(caller, target)
        caller.wait_for(lambda c: e2e.columns_left(c) == left - 1 or c.find("FINAL SCORE")
                        is not None or c.find(QUIT_BOX) is not None, timeout)
        if caller.find(QUIT_BOX) is None or took < harness.import_tools().ESCAPE_TIMEOUT:
            break
        # This process, held back on a loaded machine, sent the ESC of a split arrow further
        # ahead of its rest than the door waits: the door rightly took the ESC key, which asks
        # to quit. The game goes on, and the column is dropped again.
        print("note: a split key took %.3f s to send, past the escape time-out: the quit "
              "box is answered no" % took)
        caller.send(b"n")
        caller.wait_for(lambda c: c.find(QUIT_BOX) is None, timeout)
    return caller.find(QUIT_BOX) is None and (e2e.columns_left(caller) == left - 1 or
                                              caller.find("FINAL SCORE") is not None)


def preview_whole(c):
    return all(c.find(text) is not None for text in (
        "TODAY'S BOARD", "ENTER  drop in", "Mon Dec 14, 2026", "Classic board  \u00b7  20 columns",
        "Nobody has played this one yet."))


def frame_whole(c):
    return (c.find("SCORE TO BEAT") == (56, 9) and c.find(" NEXT ") == (58, 3)
            and c.find("RANK ON THIS BOARD") == (5, 19)
            and "Left/Right Move  Up Cycle  Down Soft  Space Drop" in c.lines()[23]
            and c.find("You are first in!") == (56, 10))


def drop_in(results, caller, name):
    """The preview, Enter, and the count-in; true when the game runs."""
    shown = caller.wait_for(lambda c: c.find("TODAY'S BOARD") is not None
                            and c.find("ENTER  drop in") is not None, 10)
    if not results.require("%s: the board preview" % name, shown, caller.dump()):
        return False
    results.check("%s: the preview's heading, date and deal" % name,
                  caller.wait_for(preview_whole, 5), caller.dump())
    # "GO!" shows for 900 ms; on a loaded machine it may come and go between two looks.
    caller.watch("GO!")
    started = e2e.answer_preview(caller, b"\r\x00", lambda c: c.was_shown("GO!")) is not None
    if not results.require("%s: READY, then GO!" % name, started, caller.dump()):
        return False
    results.check("%s: the play screen's frame" % name, caller.wait_for(frame_whole, 5),
                  caller.dump())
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
        yield v[0], v[1]


def whole_board(results, bbs, caller, data_dir, name):
    for i in range(COLUMNS):
        if e2e.columns_left(caller) != COLUMNS - i or not placed(caller, COLUMNS - i, i % 6):
            break
    done = caller.wait_for_text("BOARD COMPLETE!", 15)
    if not results.require("%s: the results screen after the last column" % name, done,
                           caller.dump()):
        return
    whole = caller.wait_for(lambda c: c.find("20 of 20") is not None
                            and c.find("+1,000") is not None
                            and c.find("First score on this board!") is not None
                            and e2e.results_score(c) is not None, 10)
    shown = e2e.results_score(caller)
    results.check("%s: results: every column dropped, the finish bonus, the first score"
                  % name, whole, caller.dump())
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


def banked_so_far(caller, data_dir, columns):
    """The score the play screen shows once the record holds the game of that many columns
    and the screen has caught up with it; None before. The score and the count come in the
    same update, the record after it: the score is read whole only once it is the record's."""
    recs = records(data_dir)
    if len(recs) != 1 or recs[0]["columns"] != columns:
        return None
    score = shown_number(caller.line(4)[4:24])
    return score if score == recs[0]["score"] and \
        e2e.columns_left(caller) == COLUMNS - columns else None


def hang_up_mid_game(results, bbs, caller, data_dir, name):
    for i, target in enumerate((0, 5, 1)):
        if e2e.columns_left(caller) != COLUMNS - i or not placed(caller, COLUMNS - i, target):
            break
    settled = caller.wait_for(lambda c: banked_so_far(c, data_dir, 3) is not None, 10)
    results.require("%s: three columns placed" % name, settled, caller.dump())
    score = banked_so_far(caller, data_dir, 3)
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
