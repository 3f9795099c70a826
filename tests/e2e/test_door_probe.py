#!/usr/bin/env python3
"""End to end, as a BBS and a caller would: a one-node BBS (tools/bbs_launcher.py) takes a
telnet caller's connection and starts the door with the socket inherited, told by a DOOR32.SYS
(comm type 2) or by -N -S; the caller (tools/telnet_caller.py) negotiates as telnet clients do,
types keys the ways terminals send them, and reads the door's screen through a terminal
emulator; then it hangs up and the door must end by itself with exit code 0.

First a small stand-in door written here shows that the launcher hands over the right socket;
then door_probe, built from the door kit, is called in both launch modes.

    test_door_probe.py --build-dir BUILD --source-dir SOURCE

Exits non-zero on a failure, with SKIPPED (ctest's skip code for the end-to-end tests) when a
case could not run here (door_probe not built) and none failed; the last line is "N passed, N
failed" (", N skipped" after it).
"""

import argparse
import contextlib
import os
import queue
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
DEBIAN_PYTHON = "/usr/bin/python3"


def tools_dir(source_dir=None):
    return os.path.join(source_dir or os.path.dirname(os.path.dirname(HERE)), "tools")


def import_tools(source_dir=None):
    path = tools_dir(source_dir)
    if path not in sys.path:
        sys.path.insert(0, path)
    import telnet_caller  # noqa: E402
    return telnet_caller


# ---------------------------------------------------------------------------------------------
# The stand-in door: just enough of a door to show what the BBS handed it.
# ---------------------------------------------------------------------------------------------

def stand_in_door(args):
    """Reads the session from -D<DOOR32.SYS> or -N/-S like a door, reports what it found on
    the caller's socket, echoes typed lines, and ends with 7 on "q" or 0 when the caller hangs
    up."""
    telnet = import_tools()
    comm, handle, node, alias = "-", None, None, "-"
    for a in args:
        letter, value = a[1:2].upper(), a[2:]
        if letter == "D":
            with open(value, "rb") as f:
                lines = f.read().decode("cp437").splitlines()
            comm, handle, alias, node = lines[0], int(lines[1]), lines[6], int(lines[10])
        elif letter == "N":
            node = int(value)
        elif letter == "S":
            handle = int(value)
    if handle is None or not stat.S_ISSOCK(os.fstat(handle).st_mode):
        sys.stderr.write("stand-in door: descriptor %r is not a socket\n" % (handle,))
        return 3
    sock = socket.socket(fileno=handle)
    peer = sock.getpeername()
    sock.sendall(("STAND-IN COMM=%s FD=%d NODE=%s ALIAS=%s PEER=%s:%d\r\n"
                  % (comm, handle, node, alias, peer[0], peer[1])).encode("cp437"))
    decoder = telnet.TelnetDecoder()
    line = bytearray()
    while True:
        data = sock.recv(1024)
        if not data:
            return 0
        for b in decoder.feed(data):
            if b == ord("q"):
                sock.close()
                return 7
            if b == 13:
                sock.sendall(b"ECHO " + bytes(line) + b"\r\n")
                line.clear()
            elif 32 <= b < 127:
                line.append(b)


# ---------------------------------------------------------------------------------------------
# Harness
# ---------------------------------------------------------------------------------------------

# The exit code of a test with a case that could not run on this machine and no failure: ctest
# counts it skipped (SKIP_RETURN_CODE), not passed.
SKIPPED = 77


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok   %s" % name)
        else:
            self.failed += 1
            print("FAIL %s%s" % (name, ("\n     " + detail.replace("\n", "\n     ")) if detail else ""))
        sys.stdout.flush()
        return ok

    def require(self, name, ok, detail=""):
        """A step the checks after it need: only its failure is counted."""
        return ok or self.check(name, ok, detail)

    def skip(self, name, why):
        self.skipped += 1
        print("skipped: %s (%s)" % (name, why))

    def finish(self):
        """Prints the closing line; gives the exit code."""
        line = "%d passed, %d failed" % (self.passed, self.failed)
        if self.skipped:
            line += ", %d skipped" % self.skipped
        print(line)
        return 1 if self.failed else SKIPPED if self.skipped else 0


class Bbs:
    """The launcher running as its own process, as a BBS is; its report lines are read as they
    come."""

    def __init__(self, source_dir, door_argv, mode, work_dir, door_timeout=60.0,
                 launcher_args=()):
        argv = [sys.executable, os.path.join(tools_dir(source_dir), "bbs_launcher.py"),
                "--mode", mode, "--work-dir", work_dir, "--accept-timeout", "20",
                "--door-timeout", str(door_timeout)] + list(launcher_args)
        if mode == "door32":
            argv.append("--crlf")
        self.proc = subprocess.Popen(argv + ["--"] + door_argv, stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.work_dir = work_dir

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def expect(self, prefix, timeout):
        """The first report line starting with prefix, as (time, words), or (None, None)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None, None
            try:
                when, line = self.lines.get(timeout=left)
            except queue.Empty:
                return None, None
            if line is None:
                return None, None
            if line.startswith(prefix):
                return when, line.split()

    def door_log(self):
        path = os.path.join(self.work_dir, "node1", "door.log")
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def stop(self):
        if self.proc.poll() is None:
            # The launcher leads its own process group, the door inside it.
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        shutil.rmtree(self.work_dir, ignore_errors=True)


@contextlib.contextmanager
def visit(results, telnet, source_dir, door_argv, mode, name):
    """Starts the BBS and calls it; gives (bbs, caller, descriptor), or None when the door was
    not started. Hangs up and stops the BBS at the end."""
    work = tempfile.mkdtemp(prefix="e2e-%s-" % mode)
    bbs = Bbs(source_dir, door_argv, mode, work)
    caller = telnet.TelnetCaller(80, 24)
    try:
        _, words = bbs.expect("LISTENING", 10)
        if not results.require("%s: BBS listens on 127.0.0.1" % name,
                               words is not None and words[1] == "127.0.0.1"):
            yield None
            return
        caller.connect("127.0.0.1", int(words[2]))
        _, started = bbs.expect("DOOR STARTED", 10)
        if not results.require("%s: BBS starts the door" % name, started is not None):
            yield None
            return
        yield bbs, caller, int(started[4])
    finally:
        caller.hang_up()
        bbs.stop()


# ---------------------------------------------------------------------------------------------
# The launcher, proved with the stand-in door
# ---------------------------------------------------------------------------------------------

def launcher_cases(results, telnet, source_dir):
    door = [sys.executable, os.path.abspath(__file__), "--stand-in-door"]
    for mode, ending in (("door32", "q"), ("cmdline", "hang-up")):
        name = "launcher %s" % mode
        with visit(results, telnet, source_dir, door, mode, name) as v:
            if v is None:
                continue
            bbs, caller, fd = v
            here = caller.sock.getsockname()
            expected = "STAND-IN COMM=%s FD=%d NODE=1 ALIAS=%s PEER=%s:%d" % (
                "2" if mode == "door32" else "-", fd, "Tester" if mode == "door32" else "-",
                here[0], here[1])
            results.check("%s: the door holds the caller's own socket under the named "
                          "descriptor" % name,
                          caller.wait_for_text(expected, 5),
                          "expected %r\n%s" % (expected, caller.dump()))
            caller.send(b"hello" + telnet.KEYS["enter"])
            results.check("%s: the door reads and writes the socket" % name,
                          caller.wait_for_text("ECHO hello", 5), caller.dump())
            if ending == "q":
                caller.send(b"q")
                results.check("%s: the caller sees the line drop when the door ends (the BBS "
                              "kept no copy)" % name, caller.wait_closed(5))
                _, words = bbs.expect("DOOR EXITED", 5)
                results.check("%s: the door's exit code is reported" % name,
                              words is not None and words[2] == "7", repr(words))
            else:
                caller.hang_up()
                _, words = bbs.expect("DOOR EXITED", 5)
                results.check("%s: hang-up ends the door with 0" % name,
                              words is not None and words[2] == "0", repr(words))


# ---------------------------------------------------------------------------------------------
# door_probe, the door kit's own door
# ---------------------------------------------------------------------------------------------

# Each step: what the caller sends (a list of writes, pauses between them, each write already
# telnet data) and the key codes the door must report for it. A trailing "." shows that what
# came before it gave no key.
KEY_STEPS = [
    ("letters keep their case", [b"a"], [97]),
    ("upper case", [b"Z"], [90]),
    ("Enter as CR NUL", [b"\r\x00"], [13]),
    ("Enter as CR LF", [b"\r\n"], [13]),
    ("Enter as a bare CR", [b"\r"], [13]),
    ("Up split over three writes", [b"\x1b", b"[", b"A"], [1001]),
    ("Up as ESC O A, split", [b"\x1b", b"OA"], [1001]),
    ("Down", [b"\x1b[B"], [1002]),
    ("Right", [b"\x1b[C"], [1004]),
    ("Left as ESC O D", [b"\x1bOD"], [1003]),
    ("Up with a modifier, split inside its parameters", [b"\x1b[1;", b"5A"], [1001]),
    ("Home and End, both forms", [b"\x1b[H\x1b[1~", b"\x1b[F\x1b[4~"], [1005, 1005, 1006, 1006]),
    ("Ins and Del", [b"\x1b[2~", b"\x1b[3~"], [1009, 1010]),
    ("PgUp and PgDn", [b"\x1b[5~\x1b[6~"], [1007, 1008]),
    ("F1 is swallowed", [b"\x1bOP."], [46]),
    ("F9 is swallowed, split", [b"\x1b[2", b"0~", b"."], [46]),
    ("DEL is Backspace", [b"\x7f"], [8]),
    ("Tab", [b"\t"], [9]),
    ("byte 255 sent as IAC IAC", [b"\xff\xff"], [255]),
    ("telnet commands mixed into the keys are dropped",
     [b"\xff\xfd\x01x\xff\xfb\x1fy\xff\xf1z"], [120, 121, 122]),
    ("a late terminal-type answer is dropped",
     [b"\xff\xfa\x18\x00XTERM\xff\xf0w"], [119]),
    ("NUL is ignored", [b"\x00b"], [98]),
    ("ESC and a letter together are two keys", [b"\x1bx"], [27, 120]),
]


def read_key_log(caller):
    """The door's key log: {number: code} for the keys still shown."""
    seen = {}
    for line in caller.lines():
        text = line.strip(" \u2502")
        if text.startswith("#") and " KEY " in text:
            number, _, code = text.partition(" KEY ")
            try:
                seen[int(number[1:])] = int(code)
            except ValueError:
                pass
    return seen


def keys_read(caller):
    pos = caller.find("Keys read: ")
    if pos is None:
        return -1
    rest = caller.line(pos[1])[pos[0] - 1 + len("Keys read: "):].split()
    try:
        return int(rest[0])
    except (IndexError, ValueError):
        return -1


def screen_checks(mode, fd):
    """What the probe's screen must show, as (name, predicate on the caller, detail)."""
    def box(c):
        return (c.cell(1, 1).data, c.cell(80, 1).data, c.cell(1, 22).data, c.cell(80, 22).data,
                c.cell(2, 1).data, c.cell(1, 12).data, c.cell(80, 12).data, c.cell(40, 22).data)

    def frame(c):
        cell = c.cell(1, 1)
        return (cell.fg, cell.bg, cell.bold)

    def title(c):
        cell = c.cell(4, 1)
        return c.find(" Door probe ") == (3, 1) and (cell.fg, cell.bold) == ("brown", True)

    heading = "VEXILLO DOOR PROBE"
    # -N/-S carry no name; the drop file does.
    who = "Caller: Tester" if mode == "door32" else "Caller:"
    facts = "Node: 1  \u00b7  Comm: 2 on %d  \u00b7  remote" % fd

    def status(c):
        cells = [c.cell(x, 24) for x in range(1, 81)]
        line = c.lines()[23]
        return all((s.fg, s.bg, s.bold) == ("white", "blue", True) for s in cells[:79]) and \
            cells[79].bg == "default" and line.endswith("Hang up to end  ") and \
            line.startswith(" Vexillo door probe")

    return [
        ("the box is drawn in code page 437 line characters",
         lambda c: box(c) == ("\u250c", "\u2510", "\u2514", "\u2518", "\u2500", "\u2502",
                              "\u2502", "\u2500"),
         lambda c: "%r\n%s" % (box(c), c.dump())),
        ("the frame colour (light blue on black)",
         lambda c: frame(c) == ("blue", "black", True), lambda c: repr(c.cell(1, 1))),
        ("the box title at column 3 in yellow", title,
         lambda c: "%r %r" % (c.find(" Door probe "), c.cell(4, 1))),
        ("centred heading",
         lambda c: c.find(heading) == ((80 - len(heading)) // 2 + 1, 3), lambda c: c.dump()),
        ("the session the door kit settled",
         lambda c: c.lines()[4][2:].rstrip(" \u2502") == who and c.find(facts) == (3, 6),
         lambda c: "expected %r and %r\n%s" % (who, facts, c.dump())),
        ("byte 255 on screen survives telnet (sent doubled)",
         lambda c: c.find("[\u00a0]") is not None, lambda c: c.dump()),
        ("the status line fills columns 1 to 79 of row 24 in white on blue", status,
         lambda c: "%r\n%s" % (c.lines()[23], c.dump())),
        ("the cursor is hidden", lambda c: c.cursor_hidden(), lambda c: ""),
    ]


def check_screen(results, caller, name, mode, fd):
    """Each check once the whole screen has come (it comes in an order of the door's own, and
    a loaded machine reads it in pieces); a screen that never comes whole fails the checks it
    misses."""
    checks = screen_checks(mode, fd)
    caller.wait_for(lambda c: all(ok(c) for _, ok, _ in checks), 10)
    for what, ok, detail in checks:
        results.check("%s: %s" % (name, what), ok(caller), detail(caller))


def settle(caller):
    """After a step went wrong, waits until the door has read what it will, so that the next
    step is judged on its own keys."""
    last, quiet_since, deadline = keys_read(caller), time.monotonic(), time.monotonic() + 2
    while time.monotonic() < deadline and time.monotonic() - quiet_since < 0.3:
        time.sleep(0.05)
        now = keys_read(caller)
        if now != last:
            last, quiet_since = now, time.monotonic()


def key_step(caller, total, writes, codes):
    """Sends one step's writes; gives (whether the door read the codes, the codes it read, how
    long the writes took to send)."""
    took = caller.send_writes(writes)
    want = total + len(codes)

    def logged(c):
        log = read_key_log(c)
        return [log.get(n) for n in range(total + 1, want + 1)]

    # The count and the log lines of one key come in one update, in any order: each is read
    # once it shows what the step expects (a line in part shows another code).
    arrived = caller.wait_for(lambda c: keys_read(c) == want and logged(c) == codes, 3)
    got = logged(caller)
    return arrived and keys_read(caller) == want and got == codes, got, took


def probe_keys(results, caller, name):
    escape_timeout = import_tools().ESCAPE_TIMEOUT
    total = 0
    for what, writes, codes in KEY_STEPS:
        for _ in range(3):
            ok, got, took = key_step(caller, total, writes, codes)
            if not ok:
                settle(caller)
            total = keys_read(caller) if keys_read(caller) >= 0 else total + len(codes)
            # Pieces that this process, held back on a loaded machine, sent further apart
            # than the door waits for the rest of a sequence are rightly keys of their own:
            # such a step says nothing, and is made again.
            if ok or took < escape_timeout:
                break
            print("note: %s: key %s: its writes took %.3f s, past the escape time-out; again"
                  % (name, what, took))
        results.check("%s: key %s -> %s" % (name, what, codes), ok,
                      "read %d keys, got %r\n%s" % (keys_read(caller), got, caller.dump()))
    # A lone ESC can only be told from the start of a sequence once the 150 ms have passed.
    sent = time.monotonic()
    caller.send_raw(b"\x1b")
    want = total + 1
    arrived = caller.wait_for(lambda c: keys_read(c) == want and
                              read_key_log(c).get(want) == 27, 3)
    delay = time.monotonic() - sent
    got = read_key_log(caller).get(want)
    results.check("%s: a lone ESC arrives as 27 after the escape time-out" % name,
                  arrived and got == 27 and 0.14 <= delay < 1.5,
                  "got %r after %.3f s" % (got, delay))


def probe_cases(results, telnet, source_dir, probe):
    # door32: the door kit's own carrier-lost message and its 2.5 s pause before the end;
    # cmdline: the probe's -Q hook ends at once, so the time to the end is the check's alone.
    for mode, door, low, high in (("door32", [probe], 2.4, 5.0),
                                  ("cmdline", [probe, "-Q"], 0.0, 3.0)):
        name = "probe %s" % mode
        with visit(results, telnet, source_dir, door, mode, name) as v:
            if v is None:
                continue
            bbs, caller, fd = v
            drawn = caller.wait_for(lambda c: c.find("Hang up to end") is not None
                                    and keys_read(c) == 0, 10)
            if not results.require("%s: the door draws its screen" % name, drawn,
                                   caller.dump()):
                continue
            check_screen(results, caller, name, mode, fd)
            probe_keys(results, caller, name)
            hung_up = time.monotonic()
            caller.hang_up()
            when, words = bbs.expect("DOOR EXITED", 10)
            took = (when - hung_up) if when else None
            results.check("%s: hang-up ends the door with exit code 0 at its next check "
                          "(%.2f s)" % (name, took or -1),
                          words is not None and words[2] == "0" and low <= took <= high,
                          "report %r after %s s (allowed %.1f to %.1f)" % (words, took, low,
                                                                           high))
            if mode == "door32":
                results.check("%s: the carrier-lost message on the local console" % name,
                              b"Caller Dropped Carrier." in bbs.door_log(),
                              repr(bbs.door_log()[-300:]))


# ---------------------------------------------------------------------------------------------

def guarded(results, name, cases, *args):
    """Runs a group of cases; an error that escapes one (a refused connection, say) is one
    failure, and the run still ends with its count."""
    try:
        cases(*args)
    except Exception:  # noqa: BLE001 - whatever it is, it is reported, not raised
        results.check("%s cases ran to the end" % name, False, traceback.format_exc())


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--stand-in-door":
        return stand_in_door(sys.argv[2:])

    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))
    args = parser.parse_args()

    try:
        telnet = import_tools(args.source_dir)
        telnet.TelnetCaller()
    except RuntimeError:
        # pyte is Debian's package: another Python on PATH does not see it.
        if os.path.exists(DEBIAN_PYTHON) and os.path.realpath(sys.executable) != \
                os.path.realpath(DEBIAN_PYTHON):
            os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
        print("python3-pyte is not installed")
        print("0 passed, 1 failed")
        return 1

    results = Results()
    guarded(results, "launcher", launcher_cases, results, telnet, args.source_dir)
    build = os.path.abspath(args.build_dir)
    # Helper programs land beside the test programs, under tests/ of the build.
    probe = next((p for p in (os.path.join(build, "tests", "door_probe"),
                              os.path.join(build, "door_probe")) if os.path.exists(p)), None)
    if probe:
        guarded(results, "door_probe", probe_cases, results, telnet, args.source_dir, probe)
    else:
        results.skip("door_probe", "not built in %s" % args.build_dir)

    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
