#!/usr/bin/env python3
"""A full disk under the BBS: the data directory (the program beside its data) on a small
tmpfs, filled to the last byte at the moment a write is due: the append of a game's record, a
game's rewrites after its record stands, a key save, a rewrite of vexil.ini at start-up, and a
league fetch. Each failed write is told as the door tells it, nothing written before is lost or
cut, the door goes on or ends cleanly with 0, and once room is made the next visit works. A
disk already full when the door starts is named on the sysop's console, and a game is refused
without a wait for the data lock, which cannot be taken there.

Mounting the tmpfs needs root (as CI runs); an ordinary user's run starts again as root of a user
and mount namespace of its own, where the kernel allows one, and is skipped otherwise.

    test_reliability_disk.py --build-dir BUILD --source-dir SOURCE
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402
from test_league import LeagueServer  # noqa: E402

PAGE = 4096
ROOM_KB = 1024  # beyond the program's own size
KEPT = {"PiecesPerDay": "20", "BoardSeed": "424242", "StartDate": "20260301"}


class SmallDisk:
    """A tmpfs of the program's size and a little more, holding the program and its data."""

    def __init__(self, vexil, ini=()):
        self.mount = tempfile.mkdtemp(prefix="e2e-disk-")
        size_kb = os.path.getsize(vexil) // 1024 + ROOM_KB
        self.ok = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size_kb, "tmpfs",
                                  self.mount], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode == 0
        if not self.ok:
            os.rmdir(self.mount)
            return
        self.path = self.mount
        self.program = os.path.join(self.path, "vexil")
        e2e.copy_program(vexil, self.program)
        with open(self.file("vexil.ini"), "w") as f:
            f.write("\n".join(e2e.PREPARED_INI + list(ini)) + "\n")

    def file(self, name):
        return os.path.join(self.path, name)

    def fill(self):
        """Takes every free byte."""
        fd = os.open(self.file("filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            for size in (65536, 4096, 512, 64, 1):
                while True:
                    try:
                        if os.write(fd, b"\0" * size) < size:
                            break
                    except OSError:
                        break
        finally:
            os.close(fd)

    def free(self):
        os.remove(self.file("filler"))

    def remove(self):
        subprocess.run(["umount", "-l", self.mount], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(self.mount, ignore_errors=True)


def records_filling_a_page(disk):
    """vexil.dat of exactly one page of other players' games: the next append needs a new one."""
    for n in range(PAGE // rel.REC):
        rel.append_game(disk.file("vexil.dat"), "Earlier %d" % n, 20260310 + n % 5, 1000 + n)


def start(disk, name="Full Disk"):
    return e2e.PtyCaller([disk.program, "-P" + name, e2e.TEST_DATE], disk.path)


def unchanged(results, name, disk, before, players=()):
    after = rel.read(disk.file("vexil.dat"))
    problem = rel.score_file_sound(before, after, list(players))
    problem = problem or rel.ini_sound(rel.read(disk.file("vexil.ini")), KEPT)
    results.check("%s: nothing written before is lost or cut" % name, problem is None,
                  str(problem))
    results.check("%s: no unfinished rewrite left behind" % name, not rel.leftovers(disk.path),
                  repr(rel.leftovers(disk.path)))


def then_works(results, name, disk, play, menu_wait=15):
    disk.free()
    caller = start(disk, "After " + name.split(":")[0])
    try:
        ok = e2e.menu_shown(caller, menu_wait)
        if ok and play:
            ok = e2e.play_today(results, caller, name + ", room made") is not None
        results.check("%s: with room made the next visit works" % name,
                      ok and e2e.quit_door(caller) and rel.exit_code(caller, 15) == 0, caller.dump())
    finally:
        caller.hang_up()


def case_append(results, disk, play):
    name = "full at the append"
    records_filling_a_page(disk)
    caller = start(disk)
    try:
        e2e.menu_shown(caller)
        before = rel.read(disk.file("vexil.dat"))
        disk.fill()
        e2e.game_refused(results, caller, name)
        results.check("%s: and ends with 0" % name,
                      e2e.quit_door(caller) and rel.exit_code(caller, 15) == 0, caller.dump())
        unchanged(results, name, disk, before)
    finally:
        caller.hang_up()
    then_works(results, name, disk, play)


def case_game(results, disk, play):
    name = "full during a game"
    caller = start(disk)
    try:
        e2e.menu_shown(caller)
        before = rel.read(disk.file("vexil.dat"))
        # The record is appended before the play screen is drawn: the disk fills after it.
        if not e2e.start_today(results, caller, name):
            return
        disk.fill()
        shown = e2e.drop_to_results(results, caller, name, timeout=90)
        recs = rel.records_of(rel.read(disk.file("vexil.dat")))
        mine = [r for r in recs if rel.rec_name(r) == "Full Disk"]
        results.check("%s: the record's rewrites in place still land: the final score is "
                      "banked" % name, shown is not None and len(mine) == 1 and
                      mine[0][1] in (1, 2) and rel.RECORD.unpack_from(mine[0])[4] == shown,
                      "%r %r" % (shown, [m.hex() for m in mine]))
        caller.wait_for_text("Press any key", 5)
        results.check("%s: the door ends with 0" % name, e2e.leave_results(caller) and
                      e2e.quit_door(caller) and rel.exit_code(caller, 15) == 0, caller.dump())
        unchanged(results, name, disk, before, ["Full Disk"])
    finally:
        caller.hang_up()
    disk.free()


def case_keys(results, disk, play):
    name = "full at a key save"
    caller = start(disk)
    try:
        e2e.menu_shown(caller)
        before = rel.read(disk.file("vexil.dat"))
        disk.fill()
        caller.send(b"k")
        caller.wait_for_text("YOUR KEYS", 10)
        caller.send(b"-" + e2e.ESC)
        results.check("%s: the caller is told" % name,
                      caller.wait_for_text("Could not save your keys.", 10), caller.dump())
        caller.send(b"x")
        results.check("%s: the door goes on and ends with 0" % name, e2e.menu_shown(caller) and
                      e2e.quit_door(caller) and rel.exit_code(caller, 15) == 0, caller.dump())
        key = rel.read(disk.file("vexil.key")) or b""
        results.check("%s: vexil.key holds no cut set" % name, len(key) % rel.KEY_REC == 0,
                      "%d bytes" % len(key))
        unchanged(results, name, disk, before)
    finally:
        caller.hang_up()
    then_works(results, name, disk, False)


def case_ini(results, disk, play):
    name = "full at the rewrite of vexil.ini"
    # Without PlayAheadDay the start-up rewrites the file.
    with open(disk.file("vexil.ini"), "w") as f:
        f.write("\n".join(l for l in e2e.PREPARED_INI if not l.startswith("PlayAheadDay")) + "\n")
    before_ini = rel.read(disk.file("vexil.ini"))
    disk.fill()
    caller = start(disk)
    try:
        results.check("%s: the caller is told the door is not set up right" % name,
                      caller.wait_for_text("not set up right", 15), caller.dump())
        caller.send(b"x")
        code = rel.exit_code(caller, 15)
        results.check("%s: the door ends with 0" % name, code == 0, repr(code))
        results.check("%s: vexil.ini is as it was" % name,
                      rel.read(disk.file("vexil.ini")) == before_ini)
        results.check("%s: no score written" % name, not os.path.exists(disk.file("vexil.dat")))
        results.check("%s: no unfinished rewrite left behind" % name,
                      not rel.leftovers(disk.path), repr(rel.leftovers(disk.path)))
    finally:
        caller.hang_up()
    then_works(results, name, disk, False)


def case_league(results, disk, play, source_dir):
    name = "full at a league fetch"
    server = LeagueServer(source_dir)
    try:
        if not results.require("%s: the league server runs" % name, server.ready):
            return
        server.command("FILL 20000")
        with open(disk.file("vexil.ini"), "a") as f:
            f.write("InterBBS=1\nLeagueServer=127.0.0.1:%d\nBBSName=Full BBS\n" % server.port)
        # Room for the join and a little, not for the league's records.
        disk.fill()
        os.truncate(disk.file("filler"), max(0, os.path.getsize(disk.file("filler")) - 8 * PAGE))
        caller = start(disk)
        try:
            started = time.monotonic()
            shown = e2e.menu_shown(caller, 40)
            results.check("%s: the menu comes (%.1f s)" % (name, time.monotonic() - started),
                          shown, caller.dump())
            results.check("%s: the door ends with 0" % name,
                          e2e.quit_door(caller) and rel.exit_code(caller, 15) == 0, caller.dump())
            state = rel.read(disk.file("vexil.lgs"))
            results.check("%s: vexil.lgs reads back" % name,
                          state is None or rel.ini_values(state) is not None, repr(state))
            problem = rel.ini_sound(rel.read(disk.file("vexil.ini")), KEPT)
            results.check("%s: vexil.ini keeps its values" % name, problem is None, str(problem))
        finally:
            caller.hang_up()
        # This start-up, too, fetches the league's many records and shows them.
        then_works(results, name, disk, False, menu_wait=40)
    finally:
        rel.stop_server(server)


LOCK_WAIT = 60 * 0.05  # the data lock's wait before it judges a lock left behind


def case_startup(results, disk, play, telnet, source_dir, leftover=False):
    """Full before the visit: the caller on the -N -S path, the console in the BBS's door log.
    With leftover, a node that ended holding the data lock left it behind as well."""
    name = "full at start-up" + (", a lock left behind" if leftover else "")
    if leftover:
        os.mkdir(disk.file("vexil.lck"))
        with open(os.path.join(disk.file("vexil.lck"), "owner.1"), "w") as f:
            f.write("pid=2147483632\nhost=%s\nstart=1\ntake=1\n" % os.uname().nodename)
    disk.fill()
    with e2e.probe.visit(results, telnet, source_dir, [disk.program, e2e.TEST_DATE], "cmdline",
                         name) as v:
        if v is None:
            return
        bbs, caller, _ = v

        def console():
            return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", bbs.door_log()).decode("cp437")

        results.check("%s: the menu draws" % name, e2e.menu_shown(caller, 20), caller.dump())
        full = "the disk holding %s/ is full" % disk.path
        results.check("%s: the sysop's console names the full disk" % name,
                      caller.wait_for(lambda c: full in console(), 10), console()[-800:])
        caller.send(b"p")
        caller.wait_for_text(e2e.PREVIEW_QUESTION, 15)
        caller.watch(e2e.REFUSED)
        asked = e2e.answer_preview(caller, e2e.ENTER, lambda c: c.was_shown(e2e.REFUSED))
        told = asked is not None
        took = caller.shown_at(e2e.REFUSED) - asked if told else -1
        # The lock cannot be taken on a full disk: the refusal does not wait for it. A wait is
        # 60 sleeps of 50 ms, which a loaded machine can only make longer, so a reply within
        # those three seconds cannot have waited, and an answer at once has all of them to come.
        results.check("%s: the game is refused without a wait for the lock (%.1f s)" %
                      (name, took), told and took < LOCK_WAIT, caller.dump())
        caller.send(b"x")
        back = e2e.menu_shown(caller, 15)
        caller.send(b"q")
        _, ended = bbs.expect("DOOR EXITED", 20)
        results.check("%s: the door goes on and ends with 0" % name,
                      back and ended is not None and ended[2] == "0", repr(ended))
    then_works(results, name, disk, False)


def as_root_of_own_namespace():
    """Runs this test again as root of a new user and mount namespace, where it may mount a
    tmpfs; returns only when the kernel makes no such namespace for this user."""
    unshare = ["unshare", "--user", "--map-root-user", "--mount"]
    if os.environ.get("VEXIL_E2E_NAMESPACE") or not shutil.which("unshare") or \
            subprocess.run(unshare + ["true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL).returncode != 0:
        return
    sys.stdout.flush()
    os.execvpe("unshare", unshare + [sys.executable] + sys.argv,
               dict(os.environ, VEXIL_E2E_NAMESPACE="1"))


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    play = True
    if os.geteuid() != 0:
        as_root_of_own_namespace()
        results.skip("a full disk", "mounting a tmpfs needs root, or a user namespace")
        return e2e.finish(results)
    cases = [("ini", case_ini, ()), ("keys", case_keys, ()), ("league", case_league,
                                                            (args.source_dir,)),
             ("start-up", case_startup, (telnet, args.source_dir)),
             ("start-up, lock left", case_startup, (telnet, args.source_dir, True))]
    if play:
        cases = [("append", case_append, ()), ("game", case_game, ())] + cases
    else:
        results.skip("a full disk at a game's append and rewrites, a key save",
                     "the game flow is not built yet")
        cases = [c for c in cases if c[0] != "keys"]
    for label, case, extra in cases:
        disk = SmallDisk(vexil)
        if not disk.ok:
            results.skip("a full disk", "the tmpfs could not be mounted")
            return e2e.finish(results)
        try:
            e2e.guarded(results, "full disk %s" % label, case, results, disk, play, *extra)
        finally:
            disk.remove()
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
