#!/usr/bin/env python3
"""Eight nodes of one BBS at once: eight callers, each on a node of its own (-N/-S), share one
data directory and play the same day's board at the same moment. Every game is banked once, the
score file stays whole, and every node's scoreboard shows all eight; the configuration, written
by whichever node came first, keeps its seed; every door ends with 0 and leaves no lock behind.

    test_nodes.py --build-dir BUILD --source-dir SOURCE
"""

import os
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402

NODES = 8


def node_visit(results, telnet, source_dir, data, node, barrier, scores):
    name = "node %d" % node
    player = "Node %d caller" % node
    bbs = e2e.Bbs(source_dir, [data.program, e2e.TEST_DATE], "cmdline",
                  tempfile.mkdtemp(prefix="e2e-node%d-" % node), door_timeout=180,
                  launcher_args=["--node", str(node)])
    caller = telnet.TelnetCaller(80, 24)
    try:
        if not e2e.connect_when_listening(results, bbs, caller, name):
            barrier.abort()
            return
        drawn = e2e.menu_shown(caller, 30)
        results.check("%s: the title and the menu draw" % name, drawn, caller.dump())
        barrier.wait(60)  # every node in its menu: they start the board together
        scores[player] = e2e.play_today(results, caller, name)
        barrier.wait(180)  # every game banked
        caller.send(b"s")
        shown = caller.wait_for_text("SCOREBOARDS", 10)
        everyone = ["Node %d caller" % n for n in range(1, NODES + 1)]
        shown = shown and caller.wait_for(
            lambda c: all(c.find(p) is not None for p in everyone), 10)
        results.check("%s: the scoreboard shows all %d players" % (name, NODES), shown,
                      caller.dump())
        caller.send(e2e.ESC)
        e2e.menu_shown(caller)
        results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
        _, words = bbs.expect("DOOR EXITED", 15)
        results.check("%s: the door ends with exit code 0" % name,
                      words is not None and words[2] == "0", repr(words))
    except threading.BrokenBarrierError:
        results.check("%s: the nodes met" % name, False, caller.dump())
    finally:
        caller.hang_up()
        bbs.stop()


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    data = e2e.DataDir(vexil, "nodes")
    barrier = threading.Barrier(NODES)
    scores = {}
    try:
        e2e.run_parallel(results, [
            ("node %d" % n, node_visit,
             (results, telnet, args.source_dir, data, n, barrier, scores))
            for n in range(1, NODES + 1)])
        recs, whole = data.records()
        names = sorted(r["name"] for r in recs)
        results.check("vexil.dat holds each node's game once, whole",
                      whole and names == sorted("Node %d caller" % n
                                                for n in range(1, NODES + 1)) and
                      all(r["mark"] == 0xD6 and r["outcome"] in (1, 2) and
                          r["score"] == scores.get(r["name"]) and
                          r["board"] == e2e.TEST_DAY for r in recs),
                      repr(recs))
        with open(data.file("vexil.ini")) as f:
            ini = f.read()
        results.check("the configuration keeps its seed", "BoardSeed=424242" in ini, ini)
        results.check("no data lock is left behind", not data.exists("vexil.lck"),
                      repr(os.listdir(data.path)))
    finally:
        data.remove()
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
