#!/usr/bin/env python3
"""A BBS whose data directory the door cannot write (a read-only install, files of another
owner): a caller reaches the menu, sees today's games on the scoreboards, is told when a game
cannot be banked, and the door ends with 0; the sysop's console says what cannot be written and
why, and the caller never sees a path of the server. Nothing in the directory changes.

The door runs as an ordinary user (uid 65534) over the telnet launcher; as root that takes
setpriv, and without it the case is skipped.

    test_install.py --build-dir BUILD --source-dir SOURCE
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402

probe = e2e.probe
NOBODY = 65534
PLAYERS = (("Early Ann", 4321), ("Early Bob", 1234))


def door_user_prefix():
    """The words that start the door as an ordinary user, or None when that cannot be done."""
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    return [setpriv, "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


def read_only(data):
    """The data directory and its files lose their write bits (root's files stay root's, so the
    door's user cannot write them either)."""
    for name in os.listdir(data.path):
        os.chmod(data.file(name), 0o755 if name == "vexil" else 0o444)
    os.chmod(data.path, 0o555)


def case_read_only(results, telnet, source_dir, vexil, prefix):
    name = "read-only install"
    data = e2e.DataDir(vexil, "install")
    for player, score in PLAYERS:
        rel.append_game(data.file("vexil.dat"), player, e2e.TEST_DAY, score)
    read_only(data)
    before = {n: rel.read(data.file(n)) for n in ("vexil.ini", "vexil.dat")}
    # -N and -S: no drop file, which the door's user could not read in the launcher's directory.
    try:
        with probe.visit(results, telnet, source_dir, prefix + [data.program, e2e.TEST_DATE],
                         "cmdline", name) as v:
            if v is not None:
                visit(results, name, data, v[0], v[1], before)
    finally:
        os.chmod(data.path, 0o755)
        data.remove()


def visit(results, name, data, bbs, caller, before):
    results.check("%s: the menu draws" % name, e2e.menu_shown(caller, 30), caller.dump())

    def console():
        """The console's text, its cursor moves (and so the wrapping of long lines) gone."""
        return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", bbs.door_log())

    said = (b"cannot be written (Permission denied)", data.file("vexil.dat").encode(),
            ("no file can be made in %s/ (Permission denied)" % data.path).encode())
    # The console's log is a file the door writes as it goes: read again until all of it is
    # there (the menu's animation wakes the wait several times a second).
    caller.wait_for(lambda c: all(s in console() for s in said), 10)
    results.check("%s: the sysop's console says what cannot be written, and why" % name,
                  said[0] in console() and said[1] in console(), repr(console()[-600:]))
    results.check("%s: ... and that nothing new can be made there" % name,
                  said[2] in console(), repr(console()[-600:]))

    caller.send(b"s")
    shown = caller.wait_for_text("SCOREBOARDS", 15)
    for player, score in PLAYERS:
        text = "{:,}".format(score)
        results.check("%s: the Day table shows %s's %s" % (name, player, text),
                      shown and caller.wait_for(
                          lambda c: any(player in line and text in line
                                        for line in c.lines()), 10), caller.dump())
    caller.send(e2e.ESC)
    results.require("%s: back in the menu" % name, e2e.menu_shown(caller), caller.dump())

    e2e.game_refused(results, caller, name)
    results.check("%s: the caller never sees a path of the server" % name,
                  data.path.encode() not in bytes(caller.received), caller.dump())
    caller.send(b"q")
    _, ended = bbs.expect("DOOR EXITED", 20)
    results.check("%s: the door ends with 0" % name, ended is not None and ended[2] == "0",
                  repr(ended))
    after = {n: rel.read(data.file(n)) for n in before}
    results.check("%s: nothing in the directory changed" % name,
                  after == before and sorted(os.listdir(data.path)) ==
                  ["vexil", "vexil.dat", "vexil.ini"], repr(os.listdir(data.path)))


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    prefix = door_user_prefix()
    if prefix is None:
        results.skip("read-only install", "running as root without setpriv")
    else:
        e2e.guarded(results, "read-only install", case_read_only, results, telnet, args.source_dir,
                    vexil, prefix)
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
