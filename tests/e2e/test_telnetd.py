#!/usr/bin/env python3
"""The door behind a real telnet daemon, as Unix BBSes run doors: Debian's inetutils-telnetd on
a free loopback port (started per connection, as inetd starts it) runs vexil in stdio mode on its
pseudo-terminal, from a DOOR32.SYS of comm type 0; the caller is Debian's inetutils-telnet
inside tmux, typed into with send-keys and read with capture-pane. The caller plays, then hangs
up by killing the client mid-game: the game is banked as quit (result 3), the door ends with 0,
and it is gone within a few seconds.

    test_telnetd.py --build-dir BUILD --source-dir SOURCE
"""

import os
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402

TELNETD = "/usr/sbin/telnetd"
PLAYER = "Telnet Caller"


class Inetd:
    """Listens on a free loopback port and hands one connection to telnetd as its standard
    streams, as inetd does."""

    def __init__(self, login):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.login = login
        self.daemon = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        self.listener.settimeout(20)
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        finally:
            self.listener.close()
        self.daemon = subprocess.Popen([TELNETD, "-h", "-E", self.login], stdin=conn,
                                       stdout=conn, stderr=conn, start_new_session=True)
        conn.close()

    def stop(self):
        if self.daemon is not None and self.daemon.poll() is None:
            self.daemon.kill()
            self.daemon.wait()


class TmuxTelnet:
    """inetutils-telnet in a tmux pane of 80x24 on a tmux server of its own."""

    def __init__(self, port):
        self.server = "vexil-e2e-%d" % os.getpid()
        self.tmux("new-session", "-d", "-s", "caller", "-x", "80", "-y", "24",
                  "exec telnet 127.0.0.1 %d" % port)
        self.pid = int(self.tmux("display-message", "-p", "-t", "caller", "#{pane_pid}").strip())

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server] + list(args), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True).stdout

    def lines(self):
        return self.tmux("capture-pane", "-p", "-t", "caller").split("\n")[:24]

    def find(self, text):
        for y, line in enumerate(self.lines()):
            x = line.find(text)
            if x >= 0:
                return x + 1, y + 1
        return None

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate(self):
                return True
            time.sleep(0.1)
        return predicate(self)

    def wait_for_text(self, text, timeout):
        return self.wait_for(lambda c: c.find(text) is not None, timeout)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "caller", *keys)

    def send(self, data):
        """The telnet callers' bytes as tmux keys, for the visit steps."""
        names = {b"\r\x00": "Enter", b"\x1b": "Escape", b" ": "Space"}
        if data in names:
            self.keys(names[data])
        else:
            self.keys("-l", data.decode("latin-1"))

    def dump(self):
        return "\n".join("%2d|%s|" % (i + 1, line) for i, line in enumerate(self.lines()))

    def hang_up(self):
        """The caller closes the client: killed, as a dropped connection looks to the BBS."""
        try:
            os.kill(self.pid, 9)
        except OSError:
            pass

    def stop(self):
        self.tmux("kill-server")


def door_pids(program):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode("utf-8", "replace")
        except OSError:
            continue
        if argv0 == program:
            pids.append(int(entry))
    return pids


def hang_up_mid_game(results, vexil):
    name = "telnetd"
    data = e2e.DataDir(vexil, "telnetd")
    door32 = data.file("DOOR32.SYS")
    with open(door32, "w") as f:
        f.write("0\n0\n38400\nTest BBS\n1\n%s\n%s\n100\n60\n1\n1\n" % (PLAYER, PLAYER))
    # The door's exit code, written once it has ended; the wrapper outlives the hang-up.
    wrapper = data.file("door.sh")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\ntrap '' HUP\ncd \"$(dirname \"$0\")\"\n\"$@\"\necho $? > exitcode\n")
    os.chmod(wrapper, 0o755)
    inetd = Inetd("%s %s -D%s %s -U" % (wrapper, data.program, door32, e2e.TEST_DATE))
    caller = TmuxTelnet(inetd.port)
    try:
        if not results.require("%s: the title and the menu draw" % name, e2e.menu_shown(caller),
                               caller.dump()):
            return
        # The name from the drop file, on the scoreboards' title bar.
        if not e2e.scoreboard_shows(results, caller, name, PLAYER, None):
            return
        if not e2e.start_today(results, caller, name):
            return
        # One column: on a loaded machine a drop sent again and the columns gravity lands
        # while the screen is read all stack in the middle of the well, and five there fill it
        # (the game would end before the hang-up, banked as a full well).
        if not results.require("%s: a column drops" % name, e2e.drop_one(caller),
                               caller.dump()):
            return
        if not results.require("%s: the game still runs as the caller hangs up" % name,
                               e2e.game_running(caller), caller.dump()):
            return
        pids = door_pids(data.program)
        results.require("%s: the door runs behind telnetd" % name, len(pids) == 1, repr(pids))
        hung_up = time.monotonic()
        caller.hang_up()
        gone = None
        while time.monotonic() - hung_up < 10:
            if not door_pids(data.program) and data.exists("exitcode"):
                gone = time.monotonic() - hung_up
                break
            time.sleep(0.05)
        results.check("%s: the door is gone within a few seconds of the hang-up (%.2f s)"
                      % (name, gone if gone is not None else -1),
                      gone is not None and gone < 5)
        code = open(data.file("exitcode")).read().strip() if data.exists("exitcode") else None
        results.check("%s: the door ends with exit code 0" % name, code == "0", repr(code))
        e2e.check_quit_banked(results, name, data, PLAYER)
    finally:
        caller.stop()
        inetd.stop()
        data.remove()


def main():
    args, _, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    missing = [p for p in (TELNETD, shutil.which("telnet"), shutil.which("tmux")) if
               not p or not os.path.exists(p)]
    if missing or not shutil.which("telnet") or not shutil.which("tmux"):
        results.check("inetutils-telnetd, inetutils-telnet and tmux are installed", False,
                      "run: make deps")
        return e2e.finish(results)
    e2e.guarded(results, "telnetd", hang_up_mid_game, results, vexil)
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
