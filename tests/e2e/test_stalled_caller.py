#!/usr/bin/env python3
"""A caller whose client stops taking what the door sends, each case in a BBS of its own at
once. Such a caller counts as hung up once the door's output has waited 30 seconds with the
system's buffers for the line full; until then the system takes the output and the visit goes
on. On a socket with the system's own buffers, a client that took nothing for over 30 seconds
at the main menu is still served; on a socket whose send buffer the BBS made small, the door
holds on 30 seconds after its output last went through, then ends with 0; on a pseudo-terminal
(stdio, a DOOR32.SYS of comm type 0) likewise, mid-game, the game banked as quit.

The BBS here is the test itself: it hands the door its end of the caller's connection in a
DOOR32.SYS (comm type 2) and keeps a copy, to see how much of the door's output waits in it.

    test_stalled_caller.py --build-dir BUILD --source-dir SOURCE
"""

import fcntl
import os
import socket
import struct
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402
from launch_e2e import data_dir, pty_visit, write_door32  # noqa: E402

PLAYER = "Stalled Caller"
STALL = 30.0        # seconds the door waits with output the line has no room for
ENDS_WITHIN = 25.0  # after those: the once-a-second check, the 2.5 s message and slack
SIOCOUTQ = 0x5411   # bytes a TCP socket holds that its peer has not taken
SMALL_BUFFER = 4096


def int_ioctl(sock, request):
    return struct.unpack("i", fcntl.ioctl(sock.fileno(), request, b"\0" * 4))[0]


class Gate:
    """The caller's socket as the caller's reader sees it: once shut, the reader takes nothing
    more, as a frozen client; parked tells when it took its last bytes."""

    def __init__(self, sock):
        self.sock = sock
        self.open = threading.Event()
        self.open.set()
        self.parked = threading.Event()
        self.parked_at = None

    def recv(self, size):
        if not self.open.is_set() and not self.parked.is_set():
            self.parked_at = time.monotonic()
            self.parked.set()
        self.open.wait()
        return self.sock.recv(size)

    def __getattr__(self, name):
        return getattr(self.sock, name)


class SocketVisit:
    """One caller on a one-node BBS: the door started with the connection's far end named in a
    DOOR32.SYS, the BBS's copy of that end kept."""

    def __init__(self, telnet, data, send_buffer=None):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.caller = telnet.TelnetCaller(80, 24)
        self.caller.connect("127.0.0.1", listener.getsockname()[1])
        self.gate = Gate(self.caller.sock)
        self.caller.sock = self.gate
        self.door_end, _ = listener.accept()
        listener.close()
        if send_buffer:
            self.door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, send_buffer)
        fd = self.door_end.fileno()
        drop = write_door32(data, 2, fd, PLAYER)
        self.door = e2e.spawn_when_written(lambda: subprocess.Popen(
            [data.program, "-D" + drop, e2e.TEST_DATE], cwd=data.path, pass_fds=[fd],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def queued(self):
        """The door's output not yet taken by the caller: in the caller's socket and in the
        door's. It grows exactly when a send of the door goes through."""
        try:
            return int_ioctl(self.gate.sock, termios.FIONREAD) + \
                int_ioctl(self.door_end, SIOCOUTQ)
        except OSError:
            return None

    def freeze(self):
        """The caller's client stops reading, once it has taken what reaches it next."""
        self.gate.open.clear()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.gate.open.set()
        if self.door.poll() is None:
            self.door.kill()
        self.door.wait()
        self.caller.hang_up()
        self.door_end.close()


def written_by(pid):
    """Bytes the process has written so far (its terminal's output, and its files)."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def watch_until_end(alive, progress, nudge, limit):
    """Nudges the door (a key that makes output) every 100 ms and samples its progress until
    it ends. Gives (end time, changes): each change as (time of the sample before it, time it
    was seen); the end time is None when the door still ran after limit seconds."""
    changes = []
    last, last_at = progress(), time.monotonic()
    deadline = last_at + limit
    while time.monotonic() < deadline:
        if not alive():
            return time.monotonic(), changes
        nudge()
        time.sleep(0.1)
        now, value = time.monotonic(), progress()
        if value is not None and value != last:
            changes.append((last_at, now))
            last = value
        last_at = now
    return None, changes


def check_stall(results, name, ended, changes):
    """The door's output stopped, it held on STALL seconds, then it ended: the longest quiet
    spell lies between the last output that went through and the door's last writes (its end
    or the banked game). Both bounds are sound whatever the load: the quiet spell seen can only
    be longer than the door's own."""
    if not results.require("%s: the door ends by itself" % name, ended is not None,
                           "%d changes seen" % len(changes)):
        return
    marks = changes + [(ended, ended)]
    spells = [(marks[i + 1][1] - marks[i][0], marks[i][1]) for i in range(len(marks) - 1)]
    if not results.require("%s: the door's output went through, then stopped" % name,
                           spells, repr(changes)):
        return
    quiet, stopped = max(spells)
    results.check("%s: the door held on %.0f s after its output last went through (%.1f s)"
                  % (name, STALL, quiet), quiet >= STALL, repr(changes[-5:]))
    results.check("%s: ... and then let the node go (%.1f s after it)"
                  % (name, ended - stopped), ended - stopped <= STALL + ENDS_WITHIN,
                  repr(changes[-5:]))


def buffers_take_it(results, telnet, vexil):
    name = "socket, the system takes the output"
    with data_dir(vexil, "stall-menu") as data, SocketVisit(telnet, data) as visit:
        if not results.require("%s: the menu draws" % name, e2e.menu_shown(visit.caller),
                               visit.caller.dump()):
            return
        visit.freeze()
        if not results.require("%s: the client stops reading" % name,
                               visit.gate.parked.wait(15)):
            return
        # The menu's side columns move on: output the door sends after the client has taken
        # nothing for over STALL seconds.
        since = visit.gate.parked_at
        seen = visit.queued()
        late = False
        deadline = since + STALL + 60
        while not late and visit.door.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
            now, value = time.monotonic(), visit.queued()
            late = value != seen and now - since > STALL + 1
            seen = value
        results.check("%s: the door's output went through %.0f s after the client stopped "
                      "reading, and it still serves the caller" % (name, STALL + 1),
                      late and visit.door.poll() is None,
                      "queued %r, door %r" % (seen, visit.door.poll()))


def socket_full(results, telnet, vexil):
    name = "socket, its buffers full"
    with data_dir(vexil, "stall-socket") as data, \
            SocketVisit(telnet, data, SMALL_BUFFER) as visit:
        if not results.require("%s: the menu draws" % name, e2e.menu_shown(visit.caller),
                               visit.caller.dump()):
            return
        visit.caller.send(b"s")
        if not results.require("%s: the scoreboards open" % name,
                               visit.caller.wait_for_text("SCOREBOARDS", 15),
                               visit.caller.dump()):
            return
        visit.freeze()
        # Each key redraws a table: the buffers fill, and the door has more to send.
        ended, changes = watch_until_end(lambda: visit.door.poll() is None, visit.queued,
                                         lambda: visit.caller.send(b"\t" * 5), 150)
        check_stall(results, name, ended, changes)
        results.check("%s: the door ends with exit code 0" % name, visit.door.poll() == 0,
                      repr(visit.door.poll()))


def terminal_full(results, vexil):
    name = "stdio, its terminal full"
    with data_dir(vexil, "stall-stdio") as data, \
            pty_visit([data.program, "-D" + write_door32(data, 0, 0, PLAYER), e2e.TEST_DATE],
                      data.path) as caller:
        if not results.require("%s: the menu draws" % name, e2e.menu_shown(caller),
                               caller.dump()):
            return
        if not e2e.start_today(results, caller, name):
            return
        caller.stop_reading()

        def pause_or_go_on():
            # The pause box and the well drawn again, by turns: output the terminal soon has
            # no room for.
            try:
                caller.send(b"p")
            except OSError:
                pass  # the door has just ended

        pid = caller.child.pid
        ended, changes = watch_until_end(caller.child.isalive, lambda: written_by(pid),
                                         pause_or_go_on, 150)
        check_stall(results, name, ended, changes)
        code = caller.exit_code(10)
        results.check("%s: the door ends with exit code 0" % name, code == 0, repr(code))
        e2e.check_quit_banked(results, name, data, PLAYER)


def main():
    _, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    e2e.run_parallel(results, [
        ("buffers take it", buffers_take_it, (results, telnet, vexil)),
        ("socket full", socket_full, (results, telnet, vexil)),
        ("terminal full", terminal_full, (results, vexil)),
    ])
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
