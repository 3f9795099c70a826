#!/usr/bin/env python3
"""The real vexil started every way a BBS starts it, each in a BBS of its own at once: with the
caller's telnet socket named by DOOR32.SYS, DOOR.SYS, DORINFO1.DEF or -N/-S (a one-node BBS,
tools/bbs_launcher.py, and a telnet caller, tools/telnet_caller.py); in stdio mode (-X) on a
pseudo-terminal; and locally with -P. In each the title and menu draw, the caller plays today's
board to its end, sees the score on the scoreboards and quits; the door ends with 0 and vexil.dat
holds the game. A caller without ANSI is turned away with 0 and nothing written. A local visit
told to end (SIGTERM) or hung up on (SIGHUP) mid-game banks the game as quit, ends with 0 and
gives the terminal back: cursor shown, colours reset, line mode and echo on again.

    test_launch_paths.py --build-dir BUILD --source-dir SOURCE
"""

import os
import signal
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402


REFUSAL = "Vexillo needs ANSI graphics.  Turn ANSI on and come back!"


def socket_path(results, telnet, source_dir, vexil, mode, player):
    name = "socket %s" % mode
    data = e2e.DataDir(vexil, mode)
    bbs = e2e.Bbs(source_dir, [data.program, e2e.TEST_DATE], mode,
                  tempfile.mkdtemp(prefix="e2e-node-"), door_timeout=120)
    caller = telnet.TelnetCaller(80, 24)
    try:
        if not e2e.connect_when_listening(results, bbs, caller, name):
            return
        score = e2e.whole_visit(results, caller, name, player)
        _, words = bbs.expect("DOOR EXITED", 15)
        results.check("%s: the door ends with exit code 0" % name,
                      words is not None and words[2] == "0", repr(words))
        results.check("%s: the caller sees the line drop" % name, caller.wait_closed(5))
        e2e.check_banked(results, name, data, player, score)
    finally:
        caller.hang_up()
        bbs.stop()
        data.remove()


def pty_path(results, vexil, name, args, player, utf8):
    data = e2e.DataDir(vexil, name.split()[0])
    door32 = data.file("DOOR32.SYS")
    # A drop file that names a socket: -X keeps the visit on standard input and output.
    with open(door32, "w") as f:
        f.write("2\n9\n38400\nTest BBS\n1\nStdio Caller\nStdio Caller\n100\n60\n1\n2\n")
    argv = [data.program] + [a.replace("{door32}", door32) for a in args]
    caller = e2e.PtyCaller(argv, data.path, utf8=utf8)
    try:
        score = e2e.whole_visit(results, caller, name, player)
        code = caller.exit_code(15)
        results.check("%s: the door ends with exit code 0" % name, code == 0, repr(code))
        e2e.check_banked(results, name, data, player, score)
    finally:
        caller.hang_up()
        data.remove()


def ended_mid_game(results, vexil, sig):
    name = "local %s" % signal.Signals(sig).name
    player = "Local Player"
    data = e2e.DataDir(vexil, "signal")
    caller = e2e.PtyCaller([data.program, "-PLocal_Player", e2e.TEST_DATE, "-U"], data.path,
                           utf8=True)
    try:
        if not results.require("%s: the menu draws" % name, e2e.menu_shown(caller),
                               caller.dump()):
            return
        during = termios.tcgetattr(caller.child.child_fd)
        if not e2e.start_today(results, caller, name):
            return
        # Mid-game: a column seen dropped.
        if not results.require("%s: a column drops" % name, e2e.drop_one(caller),
                               caller.dump()):
            return
        caller.child.kill(sig)
        deadline = time.monotonic() + 10
        while caller.child.isalive() and time.monotonic() < deadline:
            time.sleep(0.05)
        after = termios.tcgetattr(caller.child.child_fd)
        code = caller.exit_code(5)
        results.check("%s: the door ends with exit code 0" % name, code == 0, repr(code))
        modes = termios.ECHO | termios.ICANON
        results.check("%s: the terminal's modes are given back" % name,
                      during[3] & modes == 0 and after[3] & modes == modes and
                      after[0] & termios.ICRNL, repr((during[:4], after[:4])))
        with caller.lock:
            cursor = caller.screen.cursor
            shown = not cursor.hidden and (cursor.attrs.fg, cursor.attrs.bg, cursor.attrs.bold) \
                == ("default", "default", False)
        results.check("%s: the cursor is shown and the colours reset" % name, shown,
                      caller.dump())
        e2e.check_quit_banked(results, name, data, player)
    finally:
        caller.hang_up()
        data.remove()


def refusal(results, telnet, source_dir, vexil):
    name = "no ANSI"
    data = e2e.DataDir(vexil, "ascii")
    with open(data.file("vexil.ini"), "rb") as f:
        ini = f.read()
    bbs = e2e.Bbs(source_dir, [data.program, e2e.TEST_DATE], "door32",
                  tempfile.mkdtemp(prefix="e2e-node-"), launcher_args=["--ascii"])
    caller = telnet.TelnetCaller(80, 24)
    try:
        if not e2e.connect_when_listening(results, bbs, caller, name):
            return
        results.check("%s: the caller is told to turn ANSI on" % name,
                      caller.wait_for(lambda c: c.find(REFUSAL) is not None and
                                      c.find("Press a key...") is not None, 10), caller.dump())
        results.check("%s: no colour is sent" % name, b"\x1b[0;" not in bytes(caller.received)
                      .split(b"Press a key...")[0], repr(bytes(caller.received)[:200]))
        caller.send(b"x")
        _, words = bbs.expect("DOOR EXITED", 10)
        results.check("%s: the door ends with exit code 0 after a key" % name,
                      words is not None and words[2] == "0", repr(words))
        with open(data.file("vexil.ini"), "rb") as f:
            same = f.read() == ini
        results.check("%s: nothing is written" % name,
                      same and not any(data.exists(n) for n in
                                       ("vexil.dat", "vexil.key", "vexil.lck")),
                      repr(os.listdir(data.path)))
    finally:
        caller.hang_up()
        bbs.stop()
        data.remove()


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    src = args.source_dir
    cases = [("socket %s" % mode, socket_path, (results, telnet, src, vexil, mode, player))
             for mode, player in (("door32", "Tester"), ("cmdline", "Node 1 caller"),
                                  ("doorsys", "Tester"), ("dorinfo", "Test"))]
    cases += [
        ("stdio", pty_path, (results, vexil, "stdio -X", ["-X", "-D{door32}", e2e.TEST_DATE],
                             "Stdio Caller", False)),
        ("local", pty_path, (results, vexil, "local -P", ["-PLocal_Player", e2e.TEST_DATE, "-U"],
                             "Local Player", True)),
        ("no ANSI", refusal, (results, telnet, src, vexil)),
        ("SIGTERM", ended_mid_game, (results, vexil, signal.SIGTERM)),
        ("SIGHUP", ended_mid_game, (results, vexil, signal.SIGHUP)),
    ]
    e2e.run_parallel(results, cases)
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
