#!/usr/bin/env python3
"""Whose the files are: the first start writes vexil.ini readable by its owner only (it holds
the league's key), so the first start must be run as the user the BBS runs doors as.

- First start as root in the door user's directory: vexil.ini is root's, mode 0600. The door
  user's caller is then told to tell the sysop, the console names vexil.ini and "Permission
  denied", and the door ends with 0. Once the directory and its files are given to the door
  user (chown -R), the caller's visit works.
- First start as the door user: vexil.ini is that user's, mode 0600, and the next caller's
  visit works.

The door user is uid 65534, reached with setpriv; run as an ordinary user (or without setpriv)
the cases are skipped.

    test_first_start.py --build-dir BUILD --source-dir SOURCE
"""

import os
import shutil
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402
from launch_e2e import data_dir, pty_visit, write_door32  # noqa: E402

DOOR_USER = 65534
CALLER = "Stdio Caller"


def as_door_user():
    """The words that run a program as the door user, or None when that cannot be done."""
    setpriv = shutil.which("setpriv")
    if os.geteuid() != 0 or setpriv is None:
        return None
    return [setpriv, "--reuid=%d" % DOOR_USER, "--regid=%d" % DOOR_USER, "--clear-groups"]


def give_to_door_user(data):
    for name in [""] + os.listdir(data.path):
        os.chown(data.file(name), DOOR_USER, DOOR_USER)


def sysop_first_start(results, name, data, prefix):
    """The sysop tries the door with -P and quits; gives whether that went as it should."""
    with pty_visit(prefix + [data.program, "-PThe_Sysop", e2e.TEST_DATE], data.path) as caller:
        if not results.require("%s: the sysop's first start reaches the menu" % name,
                               e2e.menu_shown(caller), caller.dump()):
            return False
        e2e.quit_door(caller)
        return results.require("%s: the first start ends with 0" % name,
                               caller.exit_code(15) == 0)


def ini_is(results, name, data, owner):
    st = os.stat(data.file("vexil.ini"))
    results.check("%s: vexil.ini is uid %d's, readable by its owner only" % (name, owner),
                  st.st_uid == owner and stat.S_IMODE(st.st_mode) == 0o600,
                  "uid %d, mode %o" % (st.st_uid, stat.S_IMODE(st.st_mode)))


def caller_visit(data, door_user):
    """A caller's visit on standard input and output, the door run as the door user."""
    drop = write_door32(data, 0, 0, CALLER)
    return pty_visit(door_user + [data.program, "-D" + drop, e2e.TEST_DATE], data.path)


def visit_works(results, name, data, door_user):
    with caller_visit(data, door_user) as caller:
        results.check("%s: the caller's visit reaches the menu" % name,
                      e2e.menu_shown(caller), caller.dump())
        e2e.quit_door(caller)
        code = caller.exit_code(15)
        results.check("%s: ... and ends with 0" % name, code == 0, repr(code))


def first_start_as_root(results, vexil, door_user):
    name = "first start as root"
    with data_dir(vexil, "root-first", ini=False) as data:
        give_to_door_user(data)
        if not sysop_first_start(results, name, data, []):
            return
        ini_is(results, name, data, 0)
        with caller_visit(data, door_user) as caller:
            told = caller.wait_for(lambda c: c.find("Please tell the sysop.") is not None and
                                   c.find("vexil.ini cannot be read (Permission denied)")
                                   is not None, 15)
            results.check("%s: the door user's caller is told to tell the sysop, the console "
                          "says vexil.ini cannot be read" % name, told, caller.dump())
            caller.send(b"x")
            code = caller.exit_code(15)
            results.check("%s: the door ends with 0" % name, code == 0, repr(code))
        give_to_door_user(data)
        visit_works(results, name + ", then chown -R", data, door_user)


def first_start_as_door_user(results, vexil, door_user):
    name = "first start as the door user"
    with data_dir(vexil, "user-first", ini=False) as data:
        give_to_door_user(data)
        if not sysop_first_start(results, name, data, door_user):
            return
        ini_is(results, name, data, DOOR_USER)
        visit_works(results, name, data, door_user)


def main():
    _, _, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    door_user = as_door_user()
    if door_user is None:
        for case in ("first start as root", "first start as the door user"):
            results.skip(case, "needs root and setpriv to run the door as another user")
        return e2e.finish(results)
    e2e.run_parallel(results, [
        ("as root", first_start_as_root, (results, vexil, door_user)),
        ("as the door user", first_start_as_door_user, (results, vexil, door_user)),
    ])
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
