#!/usr/bin/env python3
"""A caller's terminal gone mad: at each screen of a visit (the menu, how to play, the calendar,
the scoreboards, the keys editor, a game, its pause) the door is flooded in 64 KiB bursts with
random bytes that leave the screen alone, escape sequences that never end and, over the socket,
telnet commands of every kind. Through the socket (DOOR32.SYS) and through the stdio path (-X on
a pseudo-terminal). After each flood the door is alive, its memory has not grown with the
flood, and a real key is answered at once.

    test_reliability_flood.py --build-dir BUILD --source-dir SOURCE
    VEXIL_SOAK=long ...   minutes of flood instead of seconds
"""

import fcntl
import os
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402

SECONDS = 1.5          # of flood per screen per path in a ctest run
BURST = 64 * 1024
ANSWER = 20.0          # a real key after the flood: answered within this, backlog included
GROWTH_KB = 2048       # what the resident memory may grow by over all the floods of a visit

MENU_INERT = b"bdefgijlmnortuvwxyzBDEFGIJLMNORTUVWXYZ01345679!#$%&()*+,./:;<=>@^_`{|}"
GAME_INERT = b"bcefhijklmnortuvyBCEFHIJKLMNORTUVY01379!#$%&()*+,./:;<=>@^_`{|}"
PAUSE_INERT = bytes(b for b in range(256) if b not in b"pP\r\n\x1b")
# Whether the door is a sanitizer build, whose resident memory says nothing of its own.
SANITIZED = False


def telnet_commands(random, alphabet):
    """Telnet commands of every kind. The door filters each block it reads on its own, so a
    command cut by a block's end leaves its tail to be read as keys: its option and
    subnegotiation bytes are taken from the screen's harmless bytes."""
    alphabet = alphabet or b"0"
    out = bytearray()
    while len(out) < BURST:
        kind = random.randrange(4)
        if kind == 0:
            out += bytes([255, random.choice((251, 252, 253, 254)), random.choice(alphabet)])
        elif kind == 1:
            body = bytes(random.choice(alphabet) for _ in range(random.randrange(40)))
            out += b"\xff\xfa" + body + b"\xff\xf0"
        elif kind == 2:
            out += bytes([255, random.randrange(241, 250)])
        else:
            out += b"\xff\xff"  # an escaped data byte 255
    return bytes(out)


def endless_sequence(random):
    """An escape sequence that goes on and on. The door gives up on one 150 ms after its ESC,
    so when the flood outruns it the rest is read as keys: parameter bytes that no screen
    takes as a key (the scoreboards page with "<" and "=", each a redraw)."""
    body = random.choice((b";", b"?;", b"?"))
    return b"\x1b[" + body * (BURST // len(body))


def random_burst(random, alphabet):
    return bytes(random.choice(alphabet) for _ in range(4096)) * (BURST // 4096)


def unsent(sock):
    """Bytes sent on the socket that the peer has not taken yet."""
    return struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]


def unread_by_door(sock):
    """Bytes that reached the door's end of the connection and wait there unread. On loopback
    the sender's queue empties as soon as the bytes are in the door's receive queue, which the
    kernel lets grow to megabytes; /proc/net/tcp gives that queue (0 where there is none)."""
    door_port = sock.getpeername()[1]
    own_port = sock.getsockname()[1]
    try:
        with open("/proc/net/tcp") as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                if (int(fields[1].split(":")[1], 16) == door_port and
                        int(fields[2].split(":")[1], 16) == own_port):
                    return int(fields[4].split(":")[1], 16)
    except OSError:
        pass
    return 0


class Flooder:
    def __init__(self, caller, socket_path, pid, random):
        self.caller = caller
        self.socket_path = socket_path
        self.pid = pid
        self.random = random
        self.sent = 0
        self.seconds = 0.0
        self.peak_kb = 0

    def send(self, data, deadline):
        """The burst; the slower stdio path stops it at the deadline, closing an open
        sequence."""
        if self.socket_path:
            self.caller.send_raw(data)
            self.sent += len(data)
            # No more than a burst waits in the connection: the flood goes as fast as the door
            # takes it, and the key after it does not queue behind megabytes.
            while (unsent(self.caller.sock) + unread_by_door(self.caller.sock) > BURST and
                   time.monotonic() < deadline + 30):
                time.sleep(0.005)
            return
        for at in range(0, len(data), 4096):
            self.caller.send(data[at:at + 4096])
            self.sent += min(4096, len(data) - at)
            if time.monotonic() > deadline:
                self.caller.send(b"~")
                return

    def flood(self, seconds, alphabet):
        """Bursts for the given time; an open escape sequence is closed with a byte that makes
        no key of it, so the flood itself takes no step."""
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            # Keys on a screen that any key leaves: only what makes no key.
            kinds = ([0] if alphabet else []) + [1] + ([2] if self.socket_path else [])
            kind = self.random.choice(kinds)
            if kind == 0:
                self.send(random_burst(self.random, alphabet), start + seconds)
            elif kind == 1:
                self.send(endless_sequence(self.random) + b"~", start + seconds)
            else:
                self.send(telnet_commands(self.random, alphabet), start + seconds)
            _, hwm = rel.rss_kb(self.pid)
            self.peak_kb = max(self.peak_kb, hwm or 0)
        self.seconds += time.monotonic() - start


def answered(caller, send, text, present=True):
    start = time.monotonic()
    send()
    ok = caller.wait_for(lambda c: (c.find(text) is not None) == present, ANSWER)
    return ok, time.monotonic() - start


def screens(results, name, caller, flooder, seconds, play):
    """The flood at each screen, each followed by a real key; gives the longest answer."""
    longest = 0.0
    steps = [
        ("the menu", MENU_INERT, lambda: caller.send(b"h"), "HOW TO PLAY", True),
        ("how to play", None, lambda: caller.send(b"x"), e2e.MENU_HINT, True),
        ("the menu again", MENU_INERT, lambda: caller.send(b"c"), "CALENDAR", True),
        ("the calendar", None, lambda: caller.send(e2e.ESC), e2e.MENU_HINT, True),
        ("the menu, to the scoreboards", MENU_INERT, lambda: caller.send(b"s"), "SCOREBOARDS",
         True),
        ("the scoreboards", None, lambda: caller.send(e2e.ESC), e2e.MENU_HINT, True),
    ]
    if play:
        steps += [
            ("the menu, to the keys", MENU_INERT, lambda: caller.send(b"k"), "YOUR KEYS", True),
            ("the keys editor", None, lambda: caller.send(e2e.ESC), e2e.MENU_HINT, True),
        ]
    for what, alphabet, key, text, present in steps:
        flooder.flood(seconds, alphabet)
        ok, took = answered(caller, key, text, present)
        longest = max(longest, took)
        results.check("%s: %s flooded, then a real key answered (%.2f s)" % (name, what, took),
                      ok, caller.dump())
        if not ok:
            return longest
    if play:
        caller.send(b"p")
        caller.wait_for_text(e2e.PREVIEW_QUESTION, 10)
        started = e2e.answer_preview(caller, e2e.ENTER,
                                     lambda c: c.find("COLUMNS LEFT") is not None)
        # The play screen, and the count-in over (keys during it are thrown away): a column
        # seen dropped.
        if results.require("%s: the game starts" % name, started is not None, caller.dump()) and \
                results.require("%s: the game takes keys" % name, e2e.drop_one(caller),
                                caller.dump()):
            flooder.flood(min(seconds, 1.0), GAME_INERT)
            ok, took = answered(caller, lambda: caller.send(b"p"), "P A U S E D")
            longest = max(longest, took)
            results.check("%s: a game flooded, then a real key answered (%.2f s)" % (name, took),
                          ok, caller.dump())
            flooder.flood(seconds, PAUSE_INERT)
            ok, took = answered(caller, lambda: caller.send(b"p"), "P A U S E D", False)
            longest = max(longest, took)
            results.check("%s: the pause flooded with every other byte, then the real key "
                          "resumes (%.2f s)" % (name, took), ok, caller.dump())
            caller.send(b"q")
            caller.wait_for_text("QUIT BOARD?", 5)
            caller.send(b"y")
            caller.wait_for_text("Press any key", 10)
            results.check("%s: back in the menu after the game" % name,
                          e2e.leave_results(caller), caller.dump())
    return longest


def visit(results, random, name, caller, pid, socket_path, seconds, play):
    if not results.require("%s: the menu draws" % name,
                           caller.wait_for(e2e.menu_drawn, 15), caller.dump()):
        return
    start_rss, _ = rel.rss_kb(pid)
    flooder = Flooder(caller, socket_path, pid, random)
    longest = 0.0
    for round_ in range(rel.soak_factor()):
        # Today's board is played once: later rounds flood the other screens only.
        longest = max(longest, screens(results, name, caller, flooder, seconds,
                                       play and round_ == 0))
    end_rss, hwm = rel.rss_kb(pid)
    memory = "%s: resident memory flat over %d KiB of flood (%s KiB -> %s KiB, peak %s KiB)" % (
        name, flooder.sent // 1024, start_rss, end_rss, hwm)
    if SANITIZED:
        results.skip(memory, "a sanitizer build holds freed memory back on purpose")
    else:
        results.check(memory, start_rss is not None and end_rss is not None and
                      end_rss - start_rss <= GROWTH_KB)
    results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
    print("figures: %s: %.1f MiB of flood in %.0f s (%.1f MiB a minute), memory %s -> %s KiB, "
          "peak %s KiB, longest answer %.2f s" %
          (name, flooder.sent / 1048576.0, flooder.seconds,
           flooder.sent / 1048576.0 / max(flooder.seconds, 0.001) * 60, start_rss, end_rss,
           hwm, longest))


def socket_case(results, telnet, source_dir, vexil, random, seconds, play):
    data = e2e.DataDir(vexil, "floods")
    bbs = e2e.Bbs(source_dir, [data.program, e2e.TEST_DATE], "door32",
                  tempfile.mkdtemp(prefix="e2e-flood-"), door_timeout=seconds * 12 * rel.soak_factor() + 120)
    caller = telnet.TelnetCaller(80, 24)
    try:
        if not e2e.connect_when_listening(results, bbs, caller, "socket"):
            return
        _, started = bbs.expect("DOOR STARTED", 10)
        visit(results, random, "socket", caller, int(started[2]), True, seconds, play)
        _, words = bbs.expect("DOOR EXITED", 15)
        results.check("socket: the door ends with 0", words is not None and words[2] == "0",
                      repr(words))
    finally:
        caller.hang_up()
        bbs.stop()
        data.remove()


def stdio_case(results, vexil, random, seconds, play):
    data = e2e.DataDir(vexil, "floodx")
    door32 = data.file("DOOR32.SYS")
    with open(door32, "w") as f:
        f.write("2\n9\n38400\nTest BBS\n1\nStdio Caller\nStdio Caller\n100\n60\n1\n2\n")
    caller = e2e.PtyCaller([data.program, "-X", "-D" + door32, e2e.TEST_DATE], data.path)
    try:
        visit(results, random, "stdio", caller, caller.child.pid, False, seconds, play)
        results.check("stdio: the door ends with 0", rel.exit_code(caller, 15) == 0)
    finally:
        caller.hang_up()
        data.remove()


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    global SANITIZED
    SANITIZED = e2e.address_sanitized(vexil)
    results = e2e.Results()
    play = True
    random = rel.rng()
    seconds = SECONDS * (6 if rel.soak_factor() > 1 else 1)
    e2e.run_parallel(results, [
        ("socket", socket_case, (results, telnet, args.source_dir, vexil, random, seconds, play)),
        ("stdio", stdio_case, (results, vexil, random, seconds, play)),
    ])
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
