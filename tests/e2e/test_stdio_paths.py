#!/usr/bin/env python3
"""The ways a BBS starts the door on standard input and output (a pseudo-terminal here), each
at once: every drop-file path runs the caller's limits, and -X on its own is the sysop's local
login, never a caller's path.

- A drop file of comm type 0 (DOOR32.SYS with 0 on its first line, DOOR.SYS with "COM0:",
  DORINFO1.DEF with "COM0"), a DOOR32.SYS of comm type 3, of comm type 2 with -X, and (Linux)
  of comm type 2 with handle -1, each with no time left: the caller is told the time is up and
  the door ends with 0. The time limit holds there as on a socket.
- -N1 -S-1 (Linux): no login, the caller is "Node 1 caller".
- -X alone: the LOCAL LOGIN screen for node 0, offering "SYSOP"; whatever name is typed there is
  the player.

    test_stdio_paths.py --build-dir BUILD --source-dir SOURCE
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402
from launch_e2e import (data_dir, pty_visit, write_door32, write_doorsys,  # noqa: E402
                        write_dorinfo)

PLAYER = "Stdio Caller"
TIME_UP = "Your Time Has Expired"

# name, the drop file with no time left, options beside -D
NO_TIME_LEFT = [
    ("DOOR32.SYS comm type 0", lambda data: write_door32(data, 0, 0, PLAYER, 0), []),
    ("DOOR.SYS on COM0", lambda data: write_doorsys(data, 0, PLAYER, 0), []),
    ("DORINFO1.DEF on COM0", lambda data: write_dorinfo(data, 0, PLAYER, 0), []),
    ("DOOR32.SYS comm type 3", lambda data: write_door32(data, 3, 0, PLAYER, 0), []),
    ("DOOR32.SYS comm type 2 and -X", lambda data: write_door32(data, 2, 9, PLAYER, 0),
     ["-X"]),
    ("DOOR32.SYS comm type 2, handle -1", lambda data: write_door32(data, 2, -1, PLAYER, 0),
     []),
]


def title_name(results, caller, name, expected):
    """The player's name as the scoreboards' title bar shows it (None when they did not open),
    back in the menu after. The bar's cells come in an order of the door's own: the name is
    read once the expected one stands there whole, or else as it stands after a while."""
    caller.send(b"s")
    if not results.require("%s: the scoreboards open" % name,
                           caller.wait_for_text("SCOREBOARDS", 15), caller.dump()):
        return None
    caller.wait_for(lambda c: c.lines()[0].rstrip().endswith(expected), 10)
    player = caller.lines()[0].split("SCOREBOARDS", 1)[1].strip()
    caller.send(e2e.ESC)
    results.require("%s: back in the menu" % name, e2e.menu_shown(caller), caller.dump())
    return player


def quits_with_0(results, caller, name):
    results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
    code = caller.exit_code(15)
    results.check("%s: the door ends with exit code 0" % name, code == 0, repr(code))


def no_time_left(results, vexil, name, write_drop, options):
    name = "stdio, %s" % name
    with data_dir(vexil, "stdio") as data, \
            pty_visit([data.program, "-D" + write_drop(data), e2e.TEST_DATE] + options,
                      data.path) as caller:
        results.check("%s: the caller is told the time is up" % name,
                      caller.wait_for_text(TIME_UP, 15), caller.dump())
        code = caller.exit_code(15)
        results.check("%s: the door ends with exit code 0" % name, code == 0, repr(code))


def node_handle_minus_one(results, vexil):
    name = "stdio, -N1 -S-1"
    with data_dir(vexil, "node") as data, \
            pty_visit([data.program, "-N1", "-S-1", e2e.TEST_DATE], data.path) as caller:
        if not results.require("%s: the menu draws, no login asked" % name,
                               e2e.menu_shown(caller), caller.dump()):
            return
        player = title_name(results, caller, name, "Node 1 caller")
        results.check("%s: the caller is Node 1 caller" % name, player == "Node 1 caller",
                      repr(player))
        quits_with_0(results, caller, name)


def x_alone(results, vexil):
    name = "-X alone"
    with data_dir(vexil, "xalone") as data, \
            pty_visit([data.program, "-X", e2e.TEST_DATE], data.path) as caller:
        asked = caller.wait_for(lambda c: c.find("LOCAL LOGIN - FOR NODE 0") is not None and
                                c.find("Name or handle : SYSOP") is not None, 15)
        if not results.check("%s: the sysop's local login, offering SYSOP" % name, asked,
                             caller.dump()):
            return
        # Ctrl-Y empties the field: any name at all can be typed.
        caller.send(b"\x19Any Other Name\r")
        if not results.require("%s: the menu draws" % name, e2e.menu_shown(caller),
                               caller.dump()):
            return
        player = title_name(results, caller, name, "Any Other Name")
        results.check("%s: the name typed is the player" % name, player == "Any Other Name",
                      repr(player))
        quits_with_0(results, caller, name)


def main():
    _, _, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    cases = [(case[0], no_time_left, (results, vexil) + case) for case in NO_TIME_LEFT]
    cases += [
        ("-N1 -S-1", node_handle_minus_one, (results, vexil)),
        ("-X alone", x_alone, (results, vexil)),
    ]
    e2e.run_parallel(results, cases)
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
