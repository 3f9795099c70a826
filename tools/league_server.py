#!/usr/bin/env python3
"""A league server for tests: speaks the server's side of the league line protocol over TCP and
keeps its league in an SQLite database, so that several BBSes (data directories) exchange scores
with one server, across runs when the database is kept.

    league_server.py [--port P] [--control-port C] [--port-file FILE] [--db FILE]
                     [--first YYYYMMDD] [--batch N]

A port of 0 (the default) is one the system picks; once both ports listen, the server prints
"port=P control=C" and writes that line to --port-file (whole: a reader never sees a part), so
that tests running at once never meet on a port that one found free and another then took.

The league port carries the protocol. The control port takes one line per connection and
answers one line:
    MODE <name> [<arg>]   how the next league connections are served (see MODES)
    STATS                 counters: key=value pairs separated by blanks (open: league
                          connections not yet closed; batches: the PUT lines of each batch,
                          joined by commas)
    LINES                 the lines the league connections sent since the last LINES, joined
                          by the byte 0x1E
    FILL <n>              adds n scores of a BBS "Filler BBS" (for benchmarks)
    HIDE <bbs>            marks a BBS hidden in the table
    RESET                 the next GET answers RESET first, then the records from 0
    QUIT                  ends the server
The server also ends when no connection came for --idle seconds, or its parent went away.
"""

import argparse
import os
import random
import socket
import sqlite3
import sys
import tempfile
import threading
import time

MODES = {
    "normal": "serves the protocol",
    "refuse": "the league port is closed: connections are refused",
    "silent": "accepts and never answers",
    "drip": "every byte it sends goes out alone, <arg> ms apart (default 50)",
    "close_mid_line": "answers the greeting with part of a line, then closes",
    "long_line": "answers the greeting with 100 KB without a line end",
    "garbage": "answers the greeting with binary garbage lines",
    "garbage_fetch": "answers the first GET with more to come, the second with two R lines "
                     "and a line of an unknown kind",
    "err_proto": "answers the greeting ERR proto",
    "err_message": "answers the greeting ERR with a message of its own",
    "err_put": "refuses every PUT",
    "other_game": "accepts, but for another game (field 7)",
    "lower_game": "accepts with \"game\" in lower case (field 6)",
    "eleven_fields": "accepts with only 11 fields",
    "reset_mid_fetch": "answers the first GET with R lines, RESET, then the records from 0 "
                       "(and no BBS table)",
    "more_forever": "answers every GET with END and more = 1",
    "bad_r": "answers a GET with R lines of bad values and one good one at index 5",
    "lose_put_reply": "stores the PUTs of the first batch, then closes without replying",
    "two_tables": "sends the BBS table in the first GET and a smaller one in the second",
    "many_b": "answers a GET with <arg> B lines (default 10000) that name BBS numbers 1 to 100 "
              "over and over, and numbers past 65535, before the table and the records",
    "endless_b": "answers a GET with B lines that never end",
    "far_index": "answers a GET with one good R line at index 7999999",
}

LEAGUE_ID = 7
LEAGUE_NAME = "Test League"
LEAGUE_SEED = 424242


def now():
    return time.monotonic()


class League:
    """The league's data and the counters, behind one lock."""

    def __init__(self, path, first, batch):
        self.lock = threading.Lock()
        self.db = sqlite3.connect(path, check_same_thread=False)
        self.first = first
        self.batch = batch
        self.mode = "normal"
        self.mode_arg = ""
        self.reset_pending = False
        self.batches = []
        self.lines = []
        self.counters = {k: 0 for k in ("connections", "open", "greetings", "puts", "stored",
                                         "duplicates", "refused", "gets", "byes",
                                         "bytes_in", "bytes_out")}
        # A test fixture: speed over durability.
        self.db.execute("PRAGMA synchronous = OFF")
        self.db.executescript("""
            CREATE TABLE IF NOT EXISTS bbs (id INTEGER PRIMARY KEY, name TEXT, upper TEXT UNIQUE,
                                            key TEXT, flags INTEGER DEFAULT 0);
            CREATE TABLE IF NOT EXISTS scores (idx INTEGER PRIMARY KEY, bbs INTEGER, name TEXT,
                upper TEXT, board INTEGER, played INTEGER, result INTEGER, score INTEGER,
                seconds INTEGER, flags INTEGER, counts TEXT, UNIQUE (bbs, upper, board));
        """)
        self.db.commit()

    def count(self, key, n=1):
        self.counters[key] += n

    def join(self, name, key):
        upper = name.upper()
        row = self.db.execute("SELECT id, key FROM bbs WHERE upper = ?", (upper,)).fetchone()
        if row:
            if key != row[1]:
                return None, "that BBS name is taken in this league; send its key"
            return row[0], row[1]
        new_key = "%016x" % random.getrandbits(64)
        cur = self.db.execute("INSERT INTO bbs (name, upper, key) VALUES (?, ?, ?)",
                              (name, upper, new_key))
        self.db.commit()
        return cur.lastrowid, new_key

    def put(self, bbs, f):
        """One PUT line's fields; True when accepted (a score sent again counts once)."""
        try:
            board, played, result, score, seconds, flags = (int(x) for x in f[1:7])
            counts = f[7]
            name = f[8]
        except (ValueError, IndexError):
            return False
        if not name.strip() or score < 0 or board < 19900101 or board > 29991231:
            return False
        next_idx = self.total()
        try:
            self.db.execute(
                "INSERT INTO scores VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (next_idx, bbs, name, name.upper(), board, played, result, score, seconds,
                 flags, ",".join(counts.split(",")[:5])))
            self.count("stored")
        except sqlite3.IntegrityError:
            self.count("duplicates")
        self.db.commit()
        return True

    def fill(self, n):
        row = self.db.execute("SELECT id FROM bbs WHERE upper = 'FILLER BBS'").fetchone()
        if row:
            bbs = row[0]
        else:
            bbs = self.db.execute("INSERT INTO bbs (name, upper, key) VALUES (?, ?, ?)",
                                  ("Filler BBS", "FILLER BBS", "filler")).lastrowid
        start = self.total()
        rows = []
        for i in range(n):
            name = "Player %d" % (i % 5000)
            board = 20260101 + (i // 5000) % 28
            rows.append((start + i, bbs, name, name.upper() + "#%d" % i, board, board, 1,
                         1000 + i % 90000, 60 + i % 500, i % 4, "60,%d,7,3,5" % (i % 900)))
        self.db.executemany("INSERT INTO scores VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
        self.db.commit()

    def records(self, cursor, limit):
        return self.db.execute(
            "SELECT idx, bbs, board, played, result, score, seconds, flags, counts, name "
            "FROM scores WHERE idx >= ? ORDER BY idx LIMIT ?", (cursor, limit)).fetchall()

    def total(self):
        """The number of records, which are numbered 0, 1, 2, ... without gaps."""
        return self.db.execute("SELECT COALESCE(MAX(idx), -1) + 1 FROM scores").fetchone()[0]

    def table(self):
        return self.db.execute("SELECT id, flags, name FROM bbs ORDER BY id").fetchall()


def r_line(row):
    idx, bbs, board, played, result, score, seconds, flags, counts, name = row
    return "R\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%s" % (
        idx, bbs, board, played, result, score, seconds, flags, counts, name)


class Client:
    """One league connection."""

    def __init__(self, sock, league):
        self.sock = sock
        self.league = league
        self.buffer = b""
        self.mode = league.mode
        self.mode_arg = league.mode_arg
        self.bbs = 0
        self.gets = 0

    def send(self, text):
        data = text.encode("latin-1")
        with self.league.lock:
            self.league.count("bytes_out", len(data))
        if self.mode == "drip":
            delay = (int(self.mode_arg) if self.mode_arg else 50) / 1000.0
            for i in range(len(data)):
                self.sock.sendall(data[i:i + 1])
                time.sleep(delay)
        else:
            self.sock.sendall(data)

    def send_line(self, text):
        self.send(text + "\r\n")

    def read_line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            with self.league.lock:
                self.league.count("bytes_in", len(chunk))
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        line = line.rstrip(b"\r").decode("latin-1")
        with self.league.lock:
            self.league.lines.append(line)
        return line

    def serve(self):
        if self.mode == "silent":
            while self.sock.recv(65536):
                pass
            return
        line = self.read_line()
        if line is None:
            return
        with self.league.lock:
            self.league.count("greetings")
            reply = self.greet(line.split("\t"))
        if reply is None:
            return
        self.send(reply)
        if not reply.startswith("OK"):
            self.drain()
            return
        while True:
            line = self.read_line()
            if line is None:
                return
            f = line.split("\t")
            if f[0] == "PUT":
                if not self.puts(f):
                    return
            elif f[0] == "GET":
                self.get(f)
            elif f[0] == "BYE":
                with self.league.lock:
                    self.league.count("byes")
                return
            else:
                self.send_line("ERR\tunknown")

    def drain(self):
        try:
            while self.sock.recv(65536):
                pass
        except OSError:
            pass

    def greet(self, f):
        """The reply to the greeting, with its line end; None to close without one."""
        mode = self.mode
        if mode == "close_mid_line":
            self.sock.sendall(b"OK\t3\tkey\t7")
            return None
        if mode == "long_line":
            return "X" * 100 * 1024
        if mode == "garbage":
            return "".join(chr(random.randrange(256)) for _ in range(300)).replace("\n", "") + \
                "\r\n\x00\x01\x02\tOK\r\n"
        if mode == "err_proto":
            return "ERR\tproto\tupdate me\r\n"
        if mode == "err_message":
            return "ERR\tbanned\t  This\x01BBS  is not welcome here " + "x" * 80 + "\r\n"
        if len(f) < 6 or f[0] != "ZBLK2" or f[1] != "HELLO":
            return "ERR\tproto\tthis server speaks ZBLK2\r\n"
        if f[5] != "VEXL":
            return "ERR\tgame\tthis server keeps a Vexillo league\r\n"
        name = f[2]
        key = "" if f[3] == "-" else f[3]
        bbs, key_or_error = self.league.join(name, key)
        if bbs is None:
            return "ERR\tkey\t%s\r\n" % key_or_error
        self.bbs = bbs
        fields = ["OK", str(bbs), key_or_error, str(LEAGUE_ID), LEAGUE_NAME,
                  "GAME", "VEXL", "30", "22", str(self.league.first), "0",
                  str(LEAGUE_SEED), "60", "1"]
        if mode == "other_game":
            fields[6] = "ZCOL"
        elif mode == "lower_game":
            fields[5] = "game"
        elif mode == "eleven_fields":
            fields = fields[:11]
        return "\t".join(fields) + "\r\n"

    def puts(self, first):
        """Reads the rest of a batch (the PUT lines that arrived with the first) and answers
        each; False when the connection is to end."""
        batch = [first]
        while self.buffer.startswith(b"PUT\t") and b"\n" in self.buffer:
            batch.append(self.read_line().split("\t"))
        replies = []
        with self.league.lock:
            self.league.batches.append(len(batch))
            for f in batch:
                self.league.count("puts")
                if self.mode == "err_put" or not self.league.put(self.bbs, f):
                    self.league.count("refused")
                    replies.append("ERR\trefused")
                else:
                    replies.append("OK")
        if self.mode == "lose_put_reply":
            return False
        self.send("".join(r + "\r\n" for r in replies))
        return True

    def get(self, f):
        self.gets += 1
        if self.mode == "endless_b":
            self.send_endless_b()
            return
        with self.league.lock:
            self.league.count("gets")
            try:
                cursor = int(f[1])
            except (ValueError, IndexError):
                cursor = 0
            out = []
            send_table = self.gets == 1 or (self.mode == "two_tables" and self.gets == 2)
            # A RESET without a table after it leaves the client without vexil.lgb.
            if send_table and self.mode != "reset_mid_fetch":
                table = self.league.table()
                if self.mode == "two_tables" and self.gets == 2:
                    table = table[:1]
                out += ["B\t%d\t%d\t%s" % row for row in table]
            if self.league.reset_pending:
                self.league.reset_pending = False
                out.append("RESET")
                cursor = 0
            mode = self.mode
            if mode == "many_b":
                n = int(self.mode_arg) if self.mode_arg else 10000
                filler = "x" * 60
                out[:0] = ["B\t%d\t0\tFlood %d %s" % (1 + i % 100, i, filler) for i in range(n)]
                out[:0] = ["B\t65536\t0\tPast The Table", "B\t4294967297\t0\tWraps To One",
                           "B\t0\t0\tNobody", "B\t-3\t0\tNegative"]
            if mode == "more_forever":
                out.append("END\t%d\t1" % cursor)
            elif mode == "bad_r":
                out += ["R\t8000000\t2\t20260305\t20260305\t1\t100\t60\t0\t1,1,1,1,1\tIndex Too Far",
                        "R\t-5\t2\t20260305\t20260305\t1\t100\t60\t0\t1,1,1,1,1\tNegative",
                        "R\tabc\t2\t20260305\t20260305\t1\t100\t60\t0\t1,1,1,1,1\tNot A Number",
                        "R\t1\t2\t20261305\t20260305\t1\t100\t60\t0\t1,1,1,1,1\tMonth Thirteen",
                        "R\t2\t2\t20260305\t20260305\t1\t100\t60\t0\t1,1,1,1,1\t \x01 ",
                        "R\t3\t0\t20260305\t20260305\t1\t100\t60\t0\t1,1,1,1,1\tBBS Zero",
                        "R\t4\t65538\t4315227601\t20260305\t1\t100\t60\t0\t1,1,1,1,1\tDate Wraps",
                        "R\t5\t2\t20260305\t20260304\t\t4321\t77\t2\t9,8,7,6,5,4\tGood\tOne",
                        "END\t6\t0"]
            elif mode == "far_index":
                out += ["R\t7999999\t1\t20260305\t20260305\t1\t100\t60\t0\t1,1,1,1,1\tFar Away",
                        "END\t8000000\t0"]
            elif mode == "garbage_fetch" and self.gets >= 2:
                rows = self.league.records(cursor, self.league.batch)
                out += [r_line(row) for row in rows[:2]]
                out.append("Z\tnot a line of this protocol")
            else:
                rows = self.league.records(cursor, self.league.batch)
                if mode == "reset_mid_fetch" and self.gets == 1:
                    out += [r_line(row) for row in rows[:2]]
                    out.append("RESET")
                    rows = self.league.records(0, self.league.batch)
                    cursor = 0
                out += [r_line(row) for row in rows]
                new_cursor = rows[-1][0] + 1 if rows else cursor
                more = 1 if new_cursor < self.league.total() else 0
                # These modes need a second GET in the same exchange.
                if mode in ("garbage_fetch", "two_tables") and self.gets == 1:
                    more = 1
                out.append("END\t%d\t%d" % (new_cursor, more))
        self.send("".join(line + "\r\n" for line in out))

    def send_endless_b(self):
        """B lines until the client goes away (or, as a bound of its own, ten minutes)."""
        block = "".join("B\t%d\t0\tEndless %d %s\r\n" % (1 + i, i, "y" * 60)
                        for i in range(1000)).encode("latin-1")
        until = now() + 600
        while now() < until:
            self.sock.sendall(block)
            with self.league.lock:
                self.league.count("bytes_out", len(block))
            # Paced, so that a flood does not starve the other servers of a test run.
            time.sleep(0.002)


class Server:
    def __init__(self, args):
        self.args = args
        if args.db:
            path = args.db
        else:
            self.tempdir = tempfile.TemporaryDirectory(prefix="league-server-")
            path = os.path.join(self.tempdir.name, "league.db")
        self.league = League(path, args.first, args.batch)
        self.last_activity = now()
        self.stopping = False
        self.listener = None
        # While the league port refuses connections it stays bound, not listening (a connection
        # is refused), so that no other server takes it meanwhile.
        self.held = None
        self.control = self.listen(args.control_port)
        self.port = args.port
        self.open_league_port()
        self.port = self.listener.getsockname()[1]
        self.report_ports()

    def bound(self, port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if hasattr(socket, "SO_REUSEPORT"):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        s.bind((self.args.host, port))
        return s

    def listen(self, port):
        s = self.bound(port)
        s.listen(64)
        return s

    def report_ports(self):
        line = "port=%d control=%d\n" % (self.port, self.control.getsockname()[1])
        if self.args.port_file:
            with open(self.args.port_file + ".new", "w") as f:
                f.write(line)
            os.replace(self.args.port_file + ".new", self.args.port_file)
        sys.stdout.write(line)
        sys.stdout.flush()

    def open_league_port(self):
        if self.listener is None:
            self.listener = self.listen(self.port)
            if self.held is not None:
                self.held.close()
                self.held = None
            threading.Thread(target=self.accept_league, args=(self.listener,), daemon=True).start()

    def close_league_port(self):
        if self.listener is not None:
            if self.held is None and not self.stopping:
                self.held = self.bound(self.port)
            listener, self.listener = self.listener, None
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()

    def accept_league(self, listener):
        while True:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            self.last_activity = now()
            with self.league.lock:
                self.league.count("connections")
                self.league.count("open")
            threading.Thread(target=self.serve_league, args=(sock,), daemon=True).start()

    def serve_league(self, sock):
        try:
            Client(sock, self.league).serve()
        except OSError:
            pass
        finally:
            sock.close()
            with self.league.lock:
                self.league.count("open", -1)

    def command(self, line):
        words = line.split()
        if not words:
            return "ERR empty"
        verb = words[0].upper()
        league = self.league
        if verb == "MODE" and len(words) >= 2 and words[1] in MODES:
            with league.lock:
                league.mode = words[1]
                league.mode_arg = words[2] if len(words) > 2 else ""
            if words[1] == "refuse":
                self.close_league_port()
            else:
                self.open_league_port()
            return "OK"
        if verb == "STATS":
            with league.lock:
                counters = dict(league.counters, records=league.total())
                batches = ",".join(str(n) for n in league.batches)
            return " ".join("%s=%d" % kv for kv in counters.items()) + " batches=" + batches
        if verb == "LINES":
            with league.lock:
                lines, league.lines = league.lines, []
            return "\x1e".join(lines)
        if verb == "FILL" and len(words) == 2:
            with league.lock:
                league.fill(int(words[1]))
            return "OK"
        if verb == "HIDE" and len(words) == 2:
            with league.lock:
                league.db.execute("UPDATE bbs SET flags = 1 WHERE id = ?", (int(words[1]),))
                league.db.commit()
            return "OK"
        if verb == "RESET":
            with league.lock:
                league.reset_pending = True
            return "OK"
        if verb == "QUIT":
            self.stopping = True
            return "OK"
        return "ERR unknown command"

    def run(self):
        parent = os.getppid()
        self.control.settimeout(1.0)
        while not self.stopping:
            try:
                sock, _ = self.control.accept()
            except socket.timeout:
                idle = now() - self.last_activity > self.args.idle
                orphaned = parent != 1 and os.getppid() != parent
                if idle or orphaned:
                    break
                continue
            self.last_activity = now()
            with sock:
                sock.settimeout(10)
                data = b""
                try:
                    while b"\n" not in data:
                        chunk = sock.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                    reply = self.command(data.decode("latin-1").strip())
                    sock.sendall((reply + "\n").encode("latin-1"))
                except OSError:
                    pass
        self.close_league_port()
        self.control.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--port-file", help="where to write the line of the ports listened on")
    parser.add_argument("--db", help="the league's SQLite file (default: a temporary one)")
    parser.add_argument("--first", type=int, default=20260301,
                        help="the league's first board date")
    parser.add_argument("--batch", type=int, default=5000, help="records per GET at most")
    parser.add_argument("--idle", type=float, default=300,
                        help="seconds without a connection after which the server ends")
    args = parser.parse_args()
    try:
        server = Server(args)
    except OSError as e:
        print("league_server: %s" % e, file=sys.stderr)
        return 1
    server.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
