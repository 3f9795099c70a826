#!/usr/bin/env python3
"""A telnet caller with a screen: it connects the way common telnet clients do, sends keys as
they send them, and renders what the door sends in a VT100-style terminal (pyte), the bytes
taken as code page 437 as a BBS terminal takes them.

As a program it calls a door, sends the keys given on the command line and prints the screen:
    telnet_caller.py HOST PORT [--keys TEXT] [--wait SECONDS]
"""

import argparse
import socket
import sys
import threading
import time

try:
    import pyte
except ImportError:  # pragma: no cover - reported by the caller of this module
    pyte = None

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
OPT_ECHO, OPT_SGA, OPT_TTYPE, OPT_NAWS = 1, 3, 24, 31
TTYPE_IS = 0

# How long the door waits for the rest of an escape sequence before it takes what came as keys.
ESCAPE_TIMEOUT = 0.15

# Keys as terminals send them; both cursor-key modes for the arrows.
KEYS = {
    "up": b"\x1b[A", "down": b"\x1b[B", "right": b"\x1b[C", "left": b"\x1b[D",
    "up_ss3": b"\x1bOA", "down_ss3": b"\x1bOB", "right_ss3": b"\x1bOC", "left_ss3": b"\x1bOD",
    "home": b"\x1b[H", "end": b"\x1b[F", "home_vt": b"\x1b[1~", "end_vt": b"\x1b[4~",
    "ins": b"\x1b[2~", "del": b"\x1b[3~", "pgup": b"\x1b[5~", "pgdn": b"\x1b[6~",
    "f1": b"\x1bOP", "f9": b"\x1b[20~", "ctrl_up": b"\x1b[1;5A",
    "esc": b"\x1b", "backspace": b"\x7f", "tab": b"\t",
    # What telnet clients send for Enter: CR NUL by the protocol's rule, CR LF in line mode.
    "enter": b"\r\x00", "enter_crlf": b"\r\n",
}


def opening_negotiation(columns, rows, terminal=b"ANSI"):
    """What a client says as it connects: the options it offers and asks for, and its window
    size and terminal type sent unasked, as many clients do."""
    return (bytes([IAC, WILL, OPT_TTYPE, IAC, WILL, OPT_NAWS, IAC, DO, OPT_SGA, IAC, DO, OPT_ECHO,
                   IAC, SB, OPT_NAWS, columns >> 8, columns & 255, rows >> 8, rows & 255, IAC, SE,
                   IAC, SB, OPT_TTYPE, TTYPE_IS]) + terminal + bytes([IAC, SE]))


def escape_data(data):
    """Data as it goes over telnet: the byte 255 doubled."""
    return data.replace(b"\xff", b"\xff\xff")


class TelnetDecoder:
    """Takes the telnet commands out of what the server sends; keeps its state across reads,
    since a command may be split between two of them."""

    def __init__(self):
        self.state = "data"
        self.commands = []  # (verb, option) pairs seen, for whoever cares

    def feed(self, data):
        out = bytearray()
        for b in data:
            s = self.state
            if s == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    out.append(b)
            elif s == "iac":
                if b == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self.verb = b
                    self.state = "option"
                elif b == SB:
                    self.state = "sb"
                else:
                    self.commands.append((b, None))
                    self.state = "data"
            elif s == "option":
                self.commands.append((self.verb, b))
                self.state = "data"
            elif s == "sb":
                if b == IAC:
                    self.state = "sb_iac"
            elif s == "sb_iac":
                self.state = "data" if b == SE else "sb"
        return bytes(out)


class ScreenCaller:
    """The screen calls of a caller whose reader thread feeds self.screen under self.lock (a
    Condition it notifies) and sets self.closed_by_peer when the door's end closes."""

    def wait_for(self, predicate, timeout):
        """Waits until predicate(self) holds for the screen; returns whether it did."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while not predicate(self):
                left = deadline - time.monotonic()
                if left <= 0 or self.closed_by_peer:
                    return predicate(self)
                self.lock.wait(left)
            return True

    def wait_for_text(self, text, timeout):
        return self.wait_for(lambda c: c.find(text) is not None, timeout)

    def watch(self, text):
        """From now on notes when the text first stands on the screen, also at a moment that
        falls between two looks of the test (a word the door shows for a moment and clears)."""
        with self.lock:
            self._watched()[text] = time.monotonic() if self.find(text) is not None else None

    def shown_at(self, text):
        """When a watched text first stood on the screen since watch(text), or None."""
        with self.lock:
            return self._watched().get(text)

    def was_shown(self, text):
        """Whether a watched text has stood on the screen since watch(text)."""
        return self.shown_at(text) is not None

    def _watched(self):
        return self.__dict__.setdefault("_watched_texts", {})

    def _screen_fed(self):
        """Called by the reader, holding the lock, after each piece it gave the screen."""
        watched = self._watched()
        for text, seen in watched.items():
            if seen is None and self.find(text) is not None:
                watched[text] = time.monotonic()

    def wait_closed(self, timeout):
        return self.wait_for(lambda c: c.closed_by_peer, timeout)

    def lines(self):
        with self.lock:
            return list(self.screen.display)

    def line(self, row):
        """Row counted from 1, as the door counts."""
        with self.lock:
            return self.screen.display[row - 1]

    def cell(self, column, row):
        """The pyte character at column and row counted from 1."""
        with self.lock:
            return self.screen.buffer[row - 1][column - 1]

    def field(self, column, row, width, fg, bold=None, bg=None):
        """The text of the width cells from column on row once every one of them shows in the
        given colour, else None. The door sends a screen's cells in an order of its own, and a
        loaded machine reads them apart; a field drawn on a cleared screen (its padding in its
        own colour) is whole only when all of its cells have come."""
        with self.lock:
            cells = self.screen.buffer[row - 1]
            chars = [cells[x] for x in range(column - 1, column - 1 + width)]
        if any(c.fg != fg or (bold is not None and c.bold != bold) or
               (bg is not None and c.bg != bg) for c in chars):
            return None
        return "".join(c.data for c in chars)

    def find(self, text):
        """(column, row) counted from 1 of the first place the text stands on, or None."""
        with self.lock:
            for y, line in enumerate(self.screen.display):
                x = line.find(text)
                if x >= 0:
                    return x + 1, y + 1
        return None

    def cursor_hidden(self):
        with self.lock:
            return bool(self.screen.cursor.hidden)

    def dump(self):
        return "\n".join("%2d|%s|" % (i + 1, line) for i, line in enumerate(self.lines()))


class TelnetCaller(ScreenCaller):
    """One caller: a connection, a reader thread and a screen."""

    def __init__(self, columns=80, rows=24):
        if pyte is None:
            raise RuntimeError("python3-pyte is needed for the caller's screen")
        self.columns = columns
        self.rows = rows
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = TelnetDecoder()
        self.received = bytearray()  # every data byte after telnet decoding
        self.sock = None
        self.closed_by_peer = False
        self.lock = threading.Condition()
        self.reader = None

    # -- connection -------------------------------------------------------------------------
    def connect(self, host, port, negotiate=True, timeout=5.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.settimeout(None)
        # Each send is its own TCP segment, so a key split across sends arrives split.
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.reader = threading.Thread(target=self._read_loop, daemon=True)
        self.reader.start()
        if negotiate:
            self.send_raw(opening_negotiation(self.columns, self.rows))

    def _read_loop(self):
        while True:
            try:
                data = self.sock.recv(4096)
            except OSError:
                data = b""
            with self.lock:
                if not data:
                    self.closed_by_peer = True
                    self.lock.notify_all()
                    return
                plain = self.decoder.feed(data)
                self.received += plain
                # Code page 437 is one byte a character, so each block decodes on its own.
                self.stream.feed(plain.decode("cp437"))
                self._screen_fed()
                self.lock.notify_all()

    def hang_up(self):
        """Drops the line as a caller closing the client does."""
        if self.sock is not None:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
        if self.reader is not None:
            self.reader.join(timeout=2.0)

    # -- sending ----------------------------------------------------------------------------
    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, data):
        self.send_raw(escape_data(data))

    def send_key(self, name):
        self.send(KEYS[name])

    def send_writes(self, writes, gap=0.02):
        """Sends each piece of telnet data as its own TCP write, pausing between them (well
        under the door's 150 ms escape time-out), so one key reaches the door split. Gives the
        seconds from before the first write to after the last: a loaded machine may hold this
        process back between them past that time-out, and then the door rightly reads the
        pieces as keys of their own."""
        started = time.monotonic()
        for i, data in enumerate(writes):
            if i:
                time.sleep(gap)
            self.send_raw(data)
        return time.monotonic() - started



def main(argv=None):
    parser = argparse.ArgumentParser(description="Call a door over telnet and show its screen.")
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("--keys", default="", help="text to type; \\r is Enter")
    parser.add_argument("--wait", type=float, default=2.0, help="seconds to watch before showing")
    args = parser.parse_args(argv)

    caller = TelnetCaller()
    caller.connect(args.host, args.port)
    time.sleep(args.wait)
    for ch in args.keys.encode("latin-1").decode("unicode_escape").encode("latin-1"):
        caller.send(KEYS["enter"] if ch == 13 else bytes([ch]))
        time.sleep(0.05)
    time.sleep(args.wait)
    print(caller.dump())
    caller.hang_up()
    return 0


if __name__ == "__main__":
    sys.exit(main())
