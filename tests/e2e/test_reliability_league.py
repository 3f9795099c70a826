#!/usr/bin/env python3
"""A league server that misbehaves in every way the league test server knows (refused, silent,
a byte at a time, cut lines, endless lines, garbage, errors, the wrong game, endless fetches,
lost replies...), against the real door at start-up, after a game and on entering the
scoreboards: each time the caller's screen is back within the exchange's deadline and one I/O
time-out, and the BBS's files are whole afterwards: vexil.dat keeps its records, vexil.ini its
values, the league files read back. One server per fault, all at once.

    test_reliability_league.py --build-dir BUILD --source-dir SOURCE
    VEXIL_SOAK=long ...   also after a game and at the scoreboards for every fault
"""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402
from test_league import LeagueServer  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tools"))
import league_server  # noqa: E402

# Connect 3 s (a refused connection costs nothing), the exchange's 12 s from the connection,
# one read or write of 4 s begun before it, and the screens around it on a loaded machine.
LIMIT = 3 + 12 + 4 + 2.0
# Faults that every ctest run also tries after a game and at the scoreboards.
DEEP = ("silent", "more_forever", "lose_put_reply")
KEPT = {"PiecesPerDay": "20", "BoardSeed": "424242", "StartDate": "20260301"}
CHECKING_IN = "Checking in with the league..."


def make_due(data):
    """The state file says the last exchange was long ago: the next screen that asks runs one."""
    state = rel.read(data.file("vexil.lgs"))
    if state is None:
        return
    lines = state.decode("cp437").splitlines()
    with open(data.file("vexil.lgs"), "w") as f:
        f.write("\n".join("LastOK=1" if l.startswith("LastOK=") else
                          "LastTry=1" if l.startswith("LastTry=") else l
                          for l in lines) + "\n")


def files_sound(data, before):
    after = rel.read(data.file("vexil.dat"))
    problem = rel.score_file_sound(before, after, ["Hostile"], True)
    problem = problem or rel.ini_sound(rel.read(data.file("vexil.ini")), KEPT)
    state = rel.read(data.file("vexil.lgs"))
    if state is not None and rel.ini_values(state) is None:
        problem = problem or "vexil.lgs does not read back: %r" % state[:200]
    return problem


def fault_case(results, source_dir, vexil, mode, deep, play, waits):
    server = LeagueServer(source_dir)
    data = e2e.DataDir(vexil, "hostile", ini=[
        "InterBBS=1", "LeagueServer=127.0.0.1:%d" % server.port, "BBSName=Hostile BBS"])
    name = "league %s" % mode
    caller = None
    try:
        if not results.require("%s: the league server runs" % name, server.ready):
            return
        # Joined first, so the later exchanges have a league to talk to.
        caller = e2e.PtyCaller([data.program, "-PHostile", e2e.TEST_DATE], data.path)
        results.require("%s: joins while the server behaves" % name, e2e.menu_shown(caller, 30),
                        caller.dump())
        e2e.quit_door(caller)
        rel.exit_code(caller, 10)
        server.command("MODE %s" % mode)
        make_due(data)
        before = rel.read(data.file("vexil.dat"))
        started = time.monotonic()
        caller = e2e.PtyCaller([data.program, "-PHostile", e2e.TEST_DATE], data.path)
        caller.watch(CHECKING_IN)
        shown = e2e.menu_shown(caller, LIMIT + 10)
        # Timed from the exchange's start as the caller sees it: how long the door takes to
        # come up to it on a loaded machine is none of the exchange's bound.
        took = time.monotonic() - (caller.shown_at(CHECKING_IN) or started)
        waits.append((took, mode, "start-up"))
        results.check("%s: the menu at start-up within %.0f s (%.1f s)" % (name, LIMIT, took),
                      shown and took <= LIMIT, caller.dump())
        if deep and play:
            e2e.start_today(results, caller, name)
            make_due(data)
            e2e.drop_until(caller, lambda c: e2e.results_shown(c) or
                           c.find("league") is not None, 90)
            # From the last drop to the results: the exchange that the game's end runs.
            last_drop = time.monotonic()
            ended = caller.wait_for_text("FINAL SCORE", LIMIT + 10)
            took = time.monotonic() - last_drop
            waits.append((took, mode, "after a game"))
            results.check("%s: the results after a game within %.0f s (%.1f s)" %
                          (name, LIMIT, took), ended and took <= LIMIT, caller.dump())
            caller.wait_for_text("Press any key", 5)
            e2e.leave_results(caller, timeout=LIMIT + 10)
        if deep:
            make_due(data)
            started = time.monotonic()
            caller.send(b"s")
            shown = caller.wait_for_text("SCOREBOARDS", LIMIT + 10)
            took = time.monotonic() - started
            waits.append((took, mode, "scoreboards"))
            results.check("%s: the scoreboards within %.0f s (%.1f s)" % (name, LIMIT, took),
                          shown and took <= LIMIT, caller.dump())
            caller.send(e2e.ESC)
            e2e.menu_shown(caller, LIMIT + 10)
        results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
        results.check("%s: the door ends with 0" % name, rel.exit_code(caller, 15) == 0)
        problem = files_sound(data, before)
        results.check("%s: the BBS's files are whole" % name, problem is None, str(problem))
    finally:
        if caller is not None:
            caller.hang_up()
        data.remove()
        rel.stop_server(server)


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    play = True
    deep_all = rel.soak_factor() > 1
    waits = []
    lock = threading.Lock()

    class Waits(list):
        def append(self, item):
            with lock:
                list.append(self, item)

    waits = Waits()
    # Besides each fault as the server makes it, a drip slow enough that only the exchange's
    # deadline ends it: every byte comes within the read time-out.
    modes = [m for m in league_server.MODES if m != "normal"] + ["drip 3000"]
    e2e.run_parallel(results, [
        ("league %s" % m, fault_case,
         (results, args.source_dir, vexil, m, deep_all or m in DEEP, play, waits))
        for m in modes])
    if waits:
        took, mode, where = max(waits)
        print("figures: %d faults, %d exchanges against them, longest wait %.1f s (%s, %s)" %
              (len(modes), len(waits), took, mode, where))
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
