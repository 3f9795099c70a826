#!/usr/bin/env python3
"""Sixteen nodes on one data directory at once, each caller playing today's board, saving a
changed key set and browsing every scoreboard table, visit after visit. Afterwards every game
is banked once with the score its caller saw, vexil.dat is whole records, every saved key set
is in vexil.key, no lock is left, and every door ended with 0.

    test_reliability_nodes.py --build-dir BUILD --source-dir SOURCE
    VEXIL_SOAK=long ...   twenty visits a node instead of two
"""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402

NODES = 16


def node(results, tally, data, n, visits, play, scores, keys, lock):
    for v in range(visits):
        player = "Node %d visit %d" % (n, v)
        caller = e2e.PtyCaller([data.program, "-P" + player, e2e.TEST_DATE], data.path)
        try:
            if not tally.check("a node's menu draws", e2e.menu_shown(caller, 60), caller.dump()):
                continue
            if play:
                score = e2e.play_today(results, caller, player)
                tally.check("a node's game runs to its results", score is not None)
                caller.send(b"k")
                editor = caller.wait_for_text("YOUR KEYS", 10)
                caller.send(b"\x1b[B" * (n % 9) + b"-" + e2e.ESC)
                saved = editor and e2e.menu_shown(caller, 20) and \
                    caller.find("Could not save") is None
                tally.check("a node's key set is saved", saved, caller.dump())
                with lock:
                    scores[player] = score
                    if saved:
                        keys.append(player)
            caller.send(b"s")
            shown = caller.wait_for_text("SCOREBOARDS", 20)
            # Each table in turn, the next key once the door shows the one before it built.
            for table in (2, 3, 4, 5, 6, 7, 1):
                caller.send(b"%d" % table)
                shown = shown and caller.wait_for(
                    lambda c: e2e.scoreboard_tab_shown(c, table), 20)
            caller.send(e2e.ESC)
            tally.check("a node browses the scoreboards and comes back",
                        shown and e2e.menu_shown(caller, 20), caller.dump())
            tally.check("a node's door ends with 0",
                        e2e.quit_door(caller) and rel.exit_code(caller, 20) == 0, caller.dump())
        finally:
            caller.hang_up()


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    play = True
    visits = 2 * rel.soak_factor()
    tally = rel.Tally(results)
    data = e2e.DataDir(vexil, "nodes16")
    scores, keys, lock = {}, [], threading.Lock()
    started = time.monotonic()
    try:
        e2e.run_parallel(results, [
            ("node %d" % n, node, (results, tally, data, n, visits, play, scores, keys, lock))
            for n in range(1, NODES + 1)])
        raw = rel.read(data.file("vexil.dat")) or b""
        recs = rel.records_of(raw)
        results.check("vexil.dat is whole records", len(raw) % rel.REC == 0, "%d bytes" % len(raw))
        if play:
            banked = {}
            for r in recs:
                banked.setdefault(rel.rec_name(r), []).append(r)
            wrong = [(p, s, [b.hex() for b in banked.get(p, [])]) for p, s in scores.items()
                     if s is None or len(banked.get(p, [])) != 1 or
                     rel.RECORD.unpack_from(banked[p][0])[4] != s or banked[p][0][1] not in (1, 2)]
            results.check("every game banked once, with the score its caller saw (%d games)" %
                          len(scores), not wrong and len(recs) == len(scores), repr(wrong)[:2000])
            problem = rel.key_file_sound(rel.read(data.file("vexil.key")), keys)
            results.check("every saved key set is in vexil.key (%d sets)" % len(keys),
                          problem is None and len(keys) == len(scores), str(problem))
        results.check("no lock is left", not os.path.exists(data.file("vexil.lck")))
        tally.report()
        print("figures: %d nodes, %d visits each, %d games banked, %d key sets, %.0f s" %
              (NODES, visits, len(recs), len(keys), time.monotonic() - started))
    finally:
        data.remove()
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
