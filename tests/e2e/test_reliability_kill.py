#!/usr/bin/env python3
"""The door killed with SIGKILL at random moments, over and over, on one data directory: in
its start-up while vexil.ini is rewritten, in a game while its record is appended and rewritten,
while a key set is saved, with a torn tail left in vexil.dat by a crash before, and (a second
BBS) during a league exchange. After every kill the files read back: vexil.dat keeps every
record it had, byte for byte, and gained at most the killed caller's; vexil.ini keeps its
values; vexil.key is whole sets; the league files read. A lock left behind by a node that died
holding it costs the next node no more than the lock's wait, and is gone after it. Every next
run starts and draws its menu.

    test_reliability_kill.py --build-dir BUILD --source-dir SOURCE
    VEXIL_SOAK=long ...   a few hundred kills instead of a few dozen
"""

import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402
from test_league import LeagueServer  # noqa: E402

ROUNDS = 14          # kills on the local BBS per ctest run
LEAGUE_ROUNDS = 3    # kills during an exchange per ctest run
LOCK_TRIES, LOCK_GAP = 60, 0.05  # what a lock left behind may cost the next node: its tries
LOCK_WAIT = LOCK_TRIES * LOCK_GAP
START_SLACK = 3.0    # a start-up on a busy machine, over the lock's wait
START_SPREAD = 1.0   # how far one start-up may run past another on a loaded machine

KEPT = {"PiecesPerDay": "20", "BoardSeed": "424242", "StartDate": "20260301",
        "MakeupDays": "30"}


def time_lock_wait(took):
    """Times the lock's tries as this machine runs them now (a loaded machine wakes a pause of
    50 ms late, sixty times over), beside a door that makes them."""
    started = time.monotonic()
    for _ in range(LOCK_TRIES):
        time.sleep(LOCK_GAP)
    took.append(time.monotonic() - started)


def kill(caller):
    if caller.child.isalive():
        os.kill(caller.child.pid, signal.SIGKILL)
    rel.exit_code(caller, 5)


def start_door(data, player):
    return e2e.PtyCaller([data.program, "-P" + player, e2e.TEST_DATE], data.path)


def action_startup(random, caller, play):
    time.sleep(random.uniform(0, 0.4))


def action_game(random, caller, play):
    if not e2e.menu_shown(caller, 10):
        return "no menu"
    caller.send(b"p")
    if not caller.wait_for_text("ENTER  drop in", 10):
        return "no preview"
    caller.send(e2e.ENTER)
    # From the append at the drop-in to the results: the record is rewritten after every column.
    end = time.monotonic() + random.uniform(0, 3.5)
    while time.monotonic() < end:
        caller.send(b" ")
        time.sleep(0.02)
    return None


def action_keys(random, caller, play):
    if not e2e.menu_shown(caller, 10):
        return "no menu"
    caller.send(b"k")
    # The editor, not the menu still standing: the menu seen after it is the one the save
    # leads to.
    if not caller.wait_for_text("YOUR KEYS", 10):
        return "no keys editor"
    caller.send(b"\x1b[B" * random.randrange(9) + b"-" + e2e.ESC)
    time.sleep(random.uniform(0, 0.08))
    return None


def action_keys_saved(random, caller, play):
    """A key set saved and seen back in the menu, then the kill: the set must stay."""
    problem = action_keys(random, caller, play)
    if problem:
        return problem
    return None if e2e.menu_shown(caller, 10) else "no menu after the keys"


def local_rounds(results, tally, random, vexil, rounds, play):
    data = e2e.DataDir(vexil, "kill")
    saved_keys = []
    kills = checked = 0
    # Start-ups to the menu with a lock left behind (and the lock's tries timed beside each),
    # and without one: the first are judged against the slowest of the second on this machine
    # as it runs now.
    stale_starts, plain_starts = [], []
    try:
        for n in range(rounds):
            player = "Killed %d" % n
            kinds = ["startup"] + (["game", "game", "keys", "keys_saved"] if play else [])
            kind = random.choice(kinds)
            if kind == "startup" and random.random() < 0.7:
                # A configuration without PlayAheadDay is rewritten at every start-up.
                lines = [l for l in e2e.PREPARED_INI if not l.startswith("PlayAheadDay")]
                data.write_ini(lines)
            if random.random() < 0.15 and rel.read(data.file("vexil.dat")):
                # A crash of the machine in an append before: a torn tail.
                with open(data.file("vexil.dat"), "ab") as f:
                    f.write(os.urandom(random.randrange(1, 64)))
            # A lock left behind: by the kill before, or by a node that died holding it.
            stale = os.path.isdir(data.file("vexil.lck")) or random.random() < 0.15
            if stale and not os.path.isdir(data.file("vexil.lck")):
                os.mkdir(data.file("vexil.lck"))
            before = rel.read(data.file("vexil.dat"))
            started = time.monotonic()
            lock_wait = []
            timer = threading.Thread(target=time_lock_wait, args=(lock_wait,))
            if stale:
                timer.start()
            caller = start_door(data, player)
            try:
                if stale:
                    shown = e2e.menu_shown(caller, LOCK_WAIT + START_SLACK + 15)
                    waited = time.monotonic() - started
                    timer.join()
                    stale_starts.append((shown, waited, max(LOCK_WAIT, lock_wait[0]),
                                         caller.dump()))
                    tally.check("the lock left behind is cleared by the next node",
                                not os.path.exists(data.file("vexil.lck")))
                elif kind != "startup" and e2e.menu_shown(caller, 10):
                    plain_starts.append(time.monotonic() - started)
                problem = globals()["action_" + kind](random, caller, play)
                tally.check("the door reaches the point of the kill (%s)" % kind,
                            problem is None, "%s\n%s" % (problem, caller.dump()))
            finally:
                kill(caller)
            kills += 1
            if kind == "keys_saved":
                saved_keys.append(player)
            after = rel.read(data.file("vexil.dat"))
            checked += len(rel.records_of(after))
            tally.check("vexil.dat keeps every record and gains only the killed game's",
                        rel.score_file_sound(before, after, [player]) is None,
                        "%s: %s" % (kind, rel.score_file_sound(before, after, [player])))
            tally.check("vexil.ini reads back with its values",
                        rel.ini_sound(rel.read(data.file("vexil.ini")), KEPT) is None,
                        rel.ini_sound(rel.read(data.file("vexil.ini")), KEPT) or "")
            tally.check("vexil.key reads back, every saved set in it",
                        rel.key_file_sound(rel.read(data.file("vexil.key")), saved_keys) is None,
                        rel.key_file_sound(rel.read(data.file("vexil.key")), saved_keys) or "")
            if os.path.isdir(data.file("vexil.lck")):
                tally.check("a kill holding the lock leaves it for the next node to clear", True)
        start_up = max([START_SLACK] + [t + START_SPREAD for t in plain_starts])
        for shown, waited, lock_wait, dump in stale_starts:
            tally.check("a lock left behind costs the next node at most the lock's wait",
                        shown and waited <= lock_wait + start_up,
                        "%.2f s, over %.2f s allowed (the lock's tries %.2f s, start-ups "
                        "without it: %s)\n%s" %
                        (waited, lock_wait + start_up, lock_wait,
                         ", ".join("%.2f" % t for t in plain_starts), dump))
        # The next run after all of it: a whole visit, and the file whole again after a game.
        before = rel.read(data.file("vexil.dat"))
        caller = start_door(data, "Survivor")
        try:
            name = "after %d kills" % kills
            results.check("%s: the title and the menu draw" % name, e2e.menu_shown(caller),
                          caller.dump())
            score = e2e.play_today(results, caller, name) if play else None
            results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
            results.check("%s: the door ends with 0" % name, rel.exit_code(caller, 15) == 0)
        finally:
            kill(caller)
        after = rel.read(data.file("vexil.dat"))
        results.check("after %d kills: vexil.dat holds the new game and every old record" % kills,
                      rel.score_file_sound(before, after, ["Survivor"]) is None and
                      (score is None or len(after) % rel.REC == 0),
                      str(rel.score_file_sound(before, after, ["Survivor"])))
        print("figures: %d kills, %d records checked, left behind: %r" %
              (kills, checked, rel.leftovers(data.path)))
    finally:
        data.remove()


def league_rounds(results, tally, random, vexil, source_dir, rounds):
    server = LeagueServer(source_dir)
    data = e2e.DataDir(vexil, "killlg", ini=[
        "InterBBS=1", "LeagueServer=127.0.0.1:%d" % server.port, "BBSName=Killed BBS"])
    try:
        if not results.require("the league server runs", server.ready):
            return
        for n in range(rounds):
            # Each start-up exchanges: the state file says the last one was long ago.
            state = rel.read(data.file("vexil.lgs"))
            if state is not None:
                lines = state.decode("cp437").splitlines()
                with open(data.file("vexil.lgs"), "w") as f:
                    f.write("\n".join("LastOK=1" if l.startswith("LastOK=") else
                                      "LastTry=1" if l.startswith("LastTry=") else l
                                      for l in lines) + "\n")
            server.command("MODE drip 2")
            before = rel.read(data.file("vexil.dat"))
            caller = start_door(data, "League %d" % n)
            try:
                time.sleep(random.uniform(0.05, 1.5))
            finally:
                kill(caller)
            after = rel.read(data.file("vexil.dat"))
            tally.check("league: vexil.dat keeps every record",
                        rel.score_file_sound(before, after, [], True) is None,
                        str(rel.score_file_sound(before, after, [], True)))
            state = rel.read(data.file("vexil.lgs"))
            tally.check("league: vexil.lgs reads back",
                        state is None or rel.ini_values(state) is not None, repr(state))
            table = rel.read(data.file("vexil.lgb"))
            tally.check("league: vexil.lgb reads back as text lines",
                        table is None or b"\0" not in table, repr(table)[:200])
            tally.check("league: vexil.ini keeps its values",
                        rel.ini_sound(rel.read(data.file("vexil.ini")), KEPT) is None,
                        str(rel.ini_sound(rel.read(data.file("vexil.ini")), KEPT)))
        server.command("MODE normal")
        caller = start_door(data, "League after")
        try:
            results.check("league: after %d kills the next run draws its menu" % rounds,
                          e2e.menu_shown(caller, 30), caller.dump())
            results.check("league: and ends with 0", e2e.quit_door(caller) and
                          rel.exit_code(caller, 15) == 0, caller.dump())
        finally:
            kill(caller)
        stats = server.command("STATS")
        print("figures: %d kills during league exchanges (server: %s)" % (rounds, stats))
    finally:
        data.remove()
        rel.stop_server(server)


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    play = True
    random = rel.rng()
    tally = rel.Tally(results)
    factor = rel.soak_factor()
    e2e.guarded(results, "kills", local_rounds, results, tally, random, vexil,
                ROUNDS * factor, play)
    e2e.guarded(results, "league kills", league_rounds, results, tally, random, vexil,
                args.source_dir, LEAGUE_ROUNDS * factor)
    tally.report()
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
