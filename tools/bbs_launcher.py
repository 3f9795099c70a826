#!/usr/bin/env python3
"""A one-node BBS for trying a door the way a Unix BBS starts it.

It listens on 127.0.0.1, takes one caller's TCP connection, and starts the door with that
socket inherited under its own descriptor number, the BBS no longer reading it. The door learns
the descriptor from a DOOR32.SYS (comm type 2, descriptor on line 2), a DOOR.SYS ("COM<n>:" on
line 1) or a DORINFO1.DEF ("COM<n>" on line 4), each passed with -D, or from -N<node>
-S<descriptor> on its command line. The launcher then waits for the door and
reports its exit code.

What it prints on standard output, one line each, flushed at once (tests read them):
    LISTENING <host> <port>
    CALLER <peer host> <peer port>
    DROPFILE <path>                 (door32 mode only)
    DOOR STARTED <pid> FD <descriptor>
    DOOR EXITED <code>              (or DOOR KILLED <signal> / DOOR TIMEOUT)

Its own exit code is the door's (0 when the door ended with 0).

Usage:
    bbs_launcher.py [--mode door32|doorsys|dorinfo|cmdline] [--node N] [--work-dir DIR] [--crlf]
                    [--door-timeout SECONDS] [--accept-timeout SECONDS] -- DOOR [ARGS...]
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile

BBS_NAME = "Vexillo Test BBS 1.0"
MODES = ("door32", "doorsys", "dorinfo", "cmdline")


class CallerFacts:
    """What the BBS knows about its caller and writes into the drop file."""

    def __init__(self, real_name="Test Caller", alias="Tester", user_record=1,
                 security=100, minutes_left=60, emulation=1):
        self.real_name = real_name
        self.alias = alias
        self.user_record = user_record
        self.security = security
        self.minutes_left = minutes_left
        self.emulation = emulation


def door32_lines(handle, node, facts, baud=38400):
    """The 11 lines of a DOOR32.SYS for a telnet caller on the given socket descriptor."""
    return [
        "2",                      # comm type: telnet socket
        str(handle),
        str(baud),
        BBS_NAME,
        str(facts.user_record),   # 1-based
        facts.real_name,
        facts.alias,
        str(facts.security),
        str(facts.minutes_left),
        str(facts.emulation),
        str(node),
    ]


def write_door32(directory, handle, node, facts, crlf=False):
    """Writes DOOR32.SYS into directory and returns its path."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "DOOR32.SYS")
    end = "\r\n" if crlf else "\n"
    data = end.join(door32_lines(handle, node, facts)) + end
    with open(path, "wb") as f:
        f.write(data.encode("cp437"))
    return path


def doorsys_lines(handle, node, facts, baud=38400):
    """The 52 lines of a DOOR.SYS: the descriptor as the serial port, time left in seconds, "GR"
    for ANSI graphics."""
    lines = [""] * 52
    lines[0] = "COM%d:" % handle
    lines[1] = str(baud)
    lines[2] = "8"
    lines[3] = str(node)
    lines[4] = str(baud)
    lines[5:9] = ["Y", "Y", "Y", "Y"]
    lines[9] = facts.real_name
    lines[10] = "Testville, ST"
    lines[11:13] = ["555 555-0100", "555 555-0100"]
    lines[13] = "SECRET"
    lines[14] = str(facts.security)
    lines[15] = "1"
    lines[16] = "01-01-26"
    lines[17] = str(facts.minutes_left * 60)
    lines[18] = str(facts.minutes_left)
    lines[19] = "GR" if facts.emulation else "NG"
    lines[20] = "24"
    lines[21] = "N"
    lines[25] = str(facts.user_record)
    lines[35] = facts.alias
    return lines


def dorinfo_lines(handle, facts):
    """The 13 lines of a DORINFO1.DEF: the descriptor as the port, minutes left on line 12."""
    first, _, last = facts.real_name.partition(" ")
    return [BBS_NAME, "Sys", "Op", "COM%d" % handle, "38400 BAUD,N,8,1", "0", first, last,
            "Testville, ST", "1" if facts.emulation else "0", str(facts.security),
            str(facts.minutes_left), "-1"]


def write_drop_file(directory, name, lines, crlf=False):
    """Writes the drop file into directory and returns its path."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, name)
    end = "\r\n" if crlf else "\n"
    with open(path, "wb") as f:
        f.write((end.join(lines) + end).encode("cp437"))
    return path


def door_environment():
    """The door's environment: ours, less anything that would point it at another drop file."""
    env = dict(os.environ)
    env.pop("BBSDEV_DRP", None)
    return env


class Launcher:
    """The BBS side of one visit: listen, accept, hand over, wait."""

    def __init__(self, door_argv, mode="door32", node=1, work_dir=None, crlf=False,
                 facts=None, out=None):
        if mode not in MODES:
            raise ValueError("mode must be one of " + ", ".join(MODES))
        self.door_argv = list(door_argv)
        # The door runs in its node's directory: a program named by a relative path is found
        # from where the BBS was started.
        if os.sep in self.door_argv[0]:
            self.door_argv[0] = os.path.abspath(self.door_argv[0])
        self.mode = mode
        self.node = node
        self.work_dir = work_dir
        self.crlf = crlf
        self.facts = facts or CallerFacts()
        self.out = out or sys.stdout
        self.listener = None
        self.door = None

    def say(self, *words):
        self.out.write(" ".join(str(w) for w in words) + "\n")
        self.out.flush()

    def listen(self, host="127.0.0.1", port=0):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(1)
        bound = self.listener.getsockname()
        self.say("LISTENING", bound[0], bound[1])
        return bound

    def accept(self, timeout=None):
        self.listener.settimeout(timeout)
        conn, peer = self.listener.accept()
        # One node takes one caller: stop listening before the door starts.
        self.listener.close()
        self.listener = None
        conn.settimeout(None)
        self.say("CALLER", peer[0], peer[1])
        return conn

    def door_command(self, handle):
        node_dir = os.path.join(self.work_dir, "node%d" % self.node)
        os.makedirs(node_dir, exist_ok=True)
        if self.mode != "cmdline":
            if self.mode == "door32":
                path = write_door32(node_dir, handle, self.node, self.facts, self.crlf)
            elif self.mode == "doorsys":
                path = write_drop_file(node_dir, "DOOR.SYS",
                                       doorsys_lines(handle, self.node, self.facts), self.crlf)
            else:
                path = write_drop_file(node_dir, "DORINFO1.DEF",
                                       dorinfo_lines(handle, self.facts), self.crlf)
            self.say("DROPFILE", path)
            return self.door_argv + ["-D" + path], node_dir
        return self.door_argv + ["-N%d" % self.node, "-S%d" % handle], node_dir

    def start_door(self, conn):
        """Starts the door with the caller's socket inherited, then lets go of the BBS's copy."""
        handle = conn.fileno()
        argv, node_dir = self.door_command(handle)
        log = open(os.path.join(node_dir, "door.log"), "wb")
        try:
            # pass_fds keeps the descriptor open under the same number in the door; everything
            # else the BBS holds is closed there. Standard input is not the caller.
            self.door = subprocess.Popen(argv, pass_fds=(handle,), cwd=node_dir,
                                         env=door_environment(), stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=subprocess.STDOUT)
        finally:
            log.close()
            # The door owns the connection now; were the BBS to keep its copy, the caller would
            # never see the line drop when the door ends.
            conn.close()
        self.say("DOOR STARTED", self.door.pid, "FD", handle)
        return self.door

    def wait_door(self, timeout=None):
        """Waits for the door; returns its exit code (negative for a signal, None on time-out)."""
        try:
            code = self.door.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.door.kill()
            self.door.wait()
            self.say("DOOR TIMEOUT")
            return None
        if code < 0:
            self.say("DOOR KILLED", -code)
        else:
            self.say("DOOR EXITED", code)
        return code


def main(argv=None):
    parser = argparse.ArgumentParser(description="Start a door for one telnet caller.")
    parser.add_argument("--mode", choices=MODES, default="door32",
                        help="door32: DOOR32.SYS with comm type 2; doorsys: DOOR.SYS; dorinfo: "
                             "DORINFO1.DEF (each with -D); cmdline: -N -S")
    parser.add_argument("--node", type=int, default=1)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--work-dir", default=None,
                        help="where node<N>/ with the drop file and door.log goes")
    parser.add_argument("--crlf", action="store_true", help="CR LF line ends in DOOR32.SYS")
    parser.add_argument("--alias", default="Tester")
    parser.add_argument("--real-name", default="Test Caller")
    parser.add_argument("--minutes", type=int, default=60)
    parser.add_argument("--ascii", action="store_true",
                        help="the caller's terminal has no ANSI graphics")
    parser.add_argument("--accept-timeout", type=float, default=None)
    parser.add_argument("--door-timeout", type=float, default=None,
                        help="kill the door when it runs longer than this")
    parser.add_argument("door", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)

    door = args.door[1:] if args.door[:1] == ["--"] else args.door
    if not door:
        parser.error("no door program given")
    if args.work_dir is None:
        args.work_dir = tempfile.mkdtemp(prefix="bbs-")

    facts = CallerFacts(real_name=args.real_name, alias=args.alias, minutes_left=args.minutes,
                        emulation=0 if args.ascii else 1)
    launcher = Launcher(door, mode=args.mode, node=args.node, work_dir=args.work_dir,
                        crlf=args.crlf, facts=facts)
    launcher.listen(args.host, args.port)
    try:
        conn = launcher.accept(args.accept_timeout)
    except socket.timeout:
        launcher.say("NO CALLER")
        return 2
    try:
        launcher.start_door(conn)
    except OSError as e:
        launcher.say("DOOR FAILED", e.strerror or e)
        return 127
    code = launcher.wait_door(args.door_timeout)
    if code is None:
        return 124
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
