#!/usr/bin/env python3
"""A league across two BBSes: two data directories, each its own BBS in the league of the league
test server (tools/league_server.py). Both join at start-up. A score played on the first is sent
to the league; the second, already in its main menu, shows it on its league scoreboard after
its next menu redraw once its league records are due for a refresh.

    test_league.py --build-dir BUILD --source-dir SOURCE
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402

class LeagueServer:
    def __init__(self, source_dir):
        self.db = tempfile.mkdtemp(prefix="e2e-league-")
        # The server binds ports the system picks and tells them in the port file: ports found
        # free here could be taken by another test before the server binds them.
        port_file = os.path.join(self.db, "ports")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(source_dir, "tools", "league_server.py"),
             "--port-file", port_file,
             "--db", os.path.join(self.db, "league.db"), "--first", "20260301", "--idle", "120"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.port, self.control = 0, None
        deadline = time.monotonic() + 20
        while self.control is None and self.proc.poll() is None and time.monotonic() < deadline:
            try:
                with open(port_file) as f:
                    ports = dict(pair.split("=", 1) for pair in f.read().split())
                self.port, self.control = int(ports["port"]), int(ports["control"])
            except (OSError, KeyError, ValueError):
                time.sleep(0.05)
        # Up once it answers on its control port: a BBS calling before would fail its exchange.
        self.ready = self.control is not None and self.command("STATS") != ""

    def command(self, line):
        import socket
        if self.control is None:
            return ""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.control), timeout=2) as s:
                    s.sendall((line + "\n").encode())
                    return s.makefile().readline().strip()
            except OSError:
                time.sleep(0.1)
        return ""

    def stat(self, name):
        for pair in self.command("STATS").split():
            key, _, value = pair.partition("=")
            if key == name:
                return value
        return None

    def stop(self):
        self.command("QUIT")
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        import shutil
        shutil.rmtree(self.db, ignore_errors=True)


def joined(data):
    """The league number this BBS stored in vexil.ini when it joined; 0 when none."""
    with open(data.file("vexil.ini")) as f:
        for line in f:
            if line.startswith("LeagueID="):
                return int(line.split("=", 1)[1].strip() or 0)
    return 0


def bbs_dir(vexil, server, name):
    return e2e.DataDir(vexil, name.split()[0].lower(), ini=[
        "InterBBS=1", "LeagueServer=127.0.0.1:%d" % server.port, "BBSName=%s" % name])


def call(source_dir, telnet, data, alias):
    bbs = e2e.Bbs(source_dir, [data.program, e2e.TEST_DATE], "door32",
                  tempfile.mkdtemp(prefix="e2e-node-"), door_timeout=120,
                  launcher_args=["--alias", alias])
    caller = telnet.TelnetCaller(80, 24)
    _, words = bbs.expect("LISTENING", 10)
    if words is not None:
        caller.connect("127.0.0.1", int(words[2]))
    return bbs, caller


def leave(results, name, bbs, caller):
    results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
    _, words = bbs.expect("DOOR EXITED", 15)
    results.check("%s: the door ends with exit code 0" % name,
                  words is not None and words[2] == "0", repr(words))
    caller.hang_up()
    bbs.stop()


def league_case(results, telnet, source_dir, vexil):
    server = LeagueServer(source_dir)
    alpha = bbs_dir(vexil, server, "Alpha BBS")
    beta = bbs_dir(vexil, server, "Beta BBS")
    visits = []
    try:
        if not results.require("the league server runs", server.ready):
            return
        # Beta's caller comes first and waits in the menu.
        bbs_b, bob = call(source_dir, telnet, beta, "Bob")
        visits.append((bbs_b, bob))
        results.check("beta: joins the league at start-up and shows the menu",
                      e2e.menu_shown(bob, 20) and joined(beta) != 0, bob.dump())

        bbs_a, alice = call(source_dir, telnet, alpha, "Alice")
        visits.append((bbs_a, alice))
        results.check("alpha: joins the league at start-up and shows the menu",
                      e2e.menu_shown(alice, 20) and joined(alpha) != 0, alice.dump())
        score = e2e.play_today(results, alice, "alpha")
        recs, _ = alpha.records()
        results.check("alpha: the score is accepted by the league",
                      score is not None and any(r["name"] == "Alice" and r["league"] == 1
                                                for r in recs), repr(recs))
        leave(results, "alpha", bbs_a, alice)
        visits.pop()

        # Two minutes on, Beta's league records are due for a refresh: its state file says so.
        with open(beta.file("vexil.lgs")) as f:
            state = f.read().splitlines()
        with open(beta.file("vexil.lgs"), "w") as f:
            f.write("\n".join("LastOK=1" if line.startswith("LastOK=") else
                              "LastTry=1" if line.startswith("LastTry=") else line
                              for line in state) + "\n")
        bob.send(b"h")
        bob.wait_for_text("HOW TO PLAY", 10)
        bob.send(b"x")
        results.check("beta: the menu is drawn again", e2e.menu_shown(bob), bob.dump())
        bob.send(b"s")
        text = "{:,}".format(score or 0)
        shown = bob.wait_for_text("LEAGUE SCOREBOARDS", 10) and bob.wait_for(
            lambda c: any("Alice" in line and text in line for line in c.lines()), 5)
        results.check("beta: the league scoreboard shows Alice's %s" % text, shown, bob.dump())
        results.check("beta: with her BBS",
                      shown and bob.wait_for(lambda c: c.find("Alpha") is not None, 5),
                      bob.dump())
        bob.send(e2e.ESC)
        e2e.menu_shown(bob)
        leave(results, "beta", bbs_b, bob)
        visits.pop()
    finally:
        for bbs, caller in visits:
            caller.hang_up()
            bbs.stop()
        alpha.remove()
        beta.remove()
        server.stop()


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    e2e.guarded(results, "league", league_case, results, telnet, args.source_dir, vexil)
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
