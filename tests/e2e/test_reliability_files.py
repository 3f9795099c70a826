#!/usr/bin/env python3
"""The data lock and the data files as a real BBS meets them after a crash or a sysop's mistake,
with the real program: a lock that holds only a claim, one whose holder's record is no file, one
left by a process of another user (the sysop tried the door as root), a read-only install with a
lock left in it, a first run in a directory the door's user cannot write, a vexil.ini of zero
bytes (or an empty one) beside the BBS's games, a sparse vexil.dat, one too large for the door's
memory, and league records on disk before the cursor that passes them. No visit is held up for
the lock's full wait, none deals new boards, every refusal says its cause on the sysop's console.

The cases of another user run the door as an ordinary user (uid 65534), which as root takes
setpriv; without it, or when not root, they are skipped.

    test_reliability_files.py --build-dir BUILD --source-dir SOURCE
"""

import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reliability_e2e as rel  # noqa: E402
import vexil_e2e as e2e  # noqa: E402
from test_install import NOBODY, door_user_prefix, read_only  # noqa: E402
from test_league import LeagueServer  # noqa: E402

probe = e2e.probe
PLAYER = "Node 1 caller"    # the caller's name on the -N -S launch path
# A lock cleared after its one wait (three seconds), against a full wait for a holder: 600
# sleeps of 50 ms, which a loaded machine can only make longer. Below those 30 s, a visit cannot
# have waited them; the rest is the start-up's, however slow the machine.
LOCK_WAIT_LIMIT = 28
NOT_SET_UP = "not set up right"
DEAD_PID = 2147483632       # no process has it


def record(pid, host, over=None):
    """A holder's record in the data lock, as the door writes one."""
    text = "pid=%d\nhost=%s\nstart=1\ntake=1\n" % (pid, host)
    return text + ("over=%s\n" % over if over else "")


def remote_visit(results, telnet, source_dir, argv, name):
    """A caller on the -N -S path: (bbs, caller, descriptor) or None. The door's own output, its
    local console, goes to the BBS's door log."""
    return probe.visit(results, telnet, source_dir, argv, "cmdline", name)


def door_pid(program):
    """The process running program, or None."""
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == program:
                return int(entry)
        except OSError:
            pass
    return None


def console(bbs):
    """The console's text, its cursor moves (and so the wrapping of long lines) gone."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", bbs.door_log()).decode("cp437")


def says(bbs, caller, text, timeout=10):
    """Waits until the console holds text."""
    return caller.wait_for(lambda c: text in console(bbs), timeout)


def ended_with_0(results, name, bbs):
    _, ended = bbs.expect("DOOR EXITED", 20)
    results.check("%s: the door ends with 0" % name, ended is not None and ended[2] == "0",
                  repr(ended))


def visit_playing(results, telnet, source_dir, argv, name, data):
    """A visit that finds the lock in the way: the menu comes after no more than the lock's one
    wait, the game is banked, and the lock is gone afterwards. Gives the console's text."""
    text = ""
    with remote_visit(results, telnet, source_dir, argv, name) as v:
        if v is None:
            return text
        bbs, caller, _ = v
        started = time.monotonic()
        shown = e2e.menu_shown(caller, LOCK_WAIT_LIMIT)
        results.check("%s: the menu comes after the lock's one wait (%.1f s)" %
                      (name, time.monotonic() - started), shown, caller.dump())
        if shown:
            score = e2e.play_today(results, caller, name)
            e2e.check_banked(results, name, data, PLAYER, score)
            results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
            ended_with_0(results, name, bbs)
        text = console(bbs)
    results.check("%s: the lock is gone" % name, not data.exists("vexil.lck"),
                  repr(os.listdir(data.path)))
    return text


def case_claim_only(results, telnet, source_dir, vexil):
    """A waiter that judged a lock, stalled, and placed its claim into a later lock whose maker
    was killed before its own record went in."""
    name = "a lock holding only a claim"
    data = e2e.DataDir(vexil, "claim")
    try:
        os.mkdir(data.file("vexil.lck"))
        with open(os.path.join(data.file("vexil.lck"), "owner.2"), "w") as f:
            f.write(record(1, socket.gethostname() + "-elsewhere", "0123456789abcdef"))
        visit_playing(results, telnet, source_dir, [data.program, e2e.TEST_DATE], name, data)
    finally:
        data.remove()


def case_record_no_file(results, telnet, source_dir, vexil):
    for kind in ("directory", "pipe"):
        name = "a holder's record that is a %s" % kind
        data = e2e.DataDir(vexil, "nofile")
        try:
            os.mkdir(data.file("vexil.lck"))
            owner = os.path.join(data.file("vexil.lck"), "owner.1")
            os.mkdir(owner) if kind == "directory" else os.mkfifo(owner)
            visit_playing(results, telnet, source_dir, [data.program, e2e.TEST_DATE], name, data)
        finally:
            data.remove()


def case_other_users_lock(results, telnet, source_dir, vexil, prefix):
    """A visit of the sysop as root died holding the lock: a directory of root's and a record
    only root may read, in the data directory of the BBS's door user."""
    name = "a lock left by another user's process"
    data = e2e.DataDir(vexil, "foreign")
    try:
        for path in [data.path] + [data.file(n) for n in os.listdir(data.path)]:
            os.chown(path, NOBODY, NOBODY)
        lock = data.file("vexil.lck")
        os.mkdir(lock, 0o755)
        with open(os.path.join(lock, "owner.1"), "w") as f:
            f.write(record(DEAD_PID, socket.gethostname()))
        os.chmod(os.path.join(lock, "owner.1"), 0o600)
        long_ago = time.time() - 600
        os.utime(lock, (long_ago, long_ago))
        text = visit_playing(results, telnet, source_dir,
                             prefix + [data.program, e2e.TEST_DATE], name, data)
        left = [n for n in os.listdir(data.path) if n.startswith("vexil.lck.")]
        results.check("%s: what the door's user could not remove is named on the console, with "
                      "what to do" % name,
                      len(left) == 1 and data.file(left[0]) in text and
                      "Remove that as its owner" in text, repr(left) + "\n" + text[-800:])
    finally:
        data.remove()


def case_read_only_with_lock(results, telnet, source_dir, vexil, prefix):
    name = "a read-only install with a lock left in it"
    data = e2e.DataDir(vexil, "rolock")
    try:
        rel.append_game(data.file("vexil.dat"), "Early Ann", e2e.TEST_DAY, 4321)
        os.mkdir(data.file("vexil.lck"))
        with open(os.path.join(data.file("vexil.lck"), "owner.1"), "w") as f:
            f.write(record(1, socket.gethostname() + "-elsewhere"))
        read_only(data)
        before = {n: rel.read(data.file(n)) for n in ("vexil.ini", "vexil.dat")}
        with remote_visit(results, telnet, source_dir, prefix + [data.program, e2e.TEST_DATE],
                          name) as v:
            if v is None:
                return
            bbs, caller, _ = v
            started = time.monotonic()
            # The lock can never be taken there: nothing waits for it.
            shown = e2e.menu_shown(caller, LOCK_WAIT_LIMIT)
            results.check("%s: the menu comes without a wait for the lock (%.1f s)" %
                          (name, time.monotonic() - started), shown, caller.dump())
            e2e.game_refused(results, caller, name, timeout=LOCK_WAIT_LIMIT)
            results.check("%s: the console names the directory's permission" % name,
                          says(bbs, caller, "no file can be made in %s/ (Permission denied)" %
                               data.path), console(bbs)[-800:])
            caller.send(b"q")
            ended_with_0(results, name, bbs)
        results.check("%s: nothing in the directory changed" % name,
                      {n: rel.read(data.file(n)) for n in before} == before)
    finally:
        os.chmod(data.path, 0o755)
        for n in os.listdir(data.path):
            os.chmod(data.file(n), 0o755)
        data.remove()


def case_first_run_unwritable(results, telnet, source_dir, vexil, prefix):
    """The door's user cannot write the data directory, and there is no vexil.ini yet."""
    name = "a first run where the door's user cannot write"
    data = e2e.DataDir(vexil, "unwritable", ini=False)
    try:
        os.chmod(data.path, 0o755)
        with remote_visit(results, telnet, source_dir, prefix + [data.program, e2e.TEST_DATE],
                          name) as v:
            if v is None:
                return
            bbs, caller, _ = v
            results.check("%s: the caller is told the door is not set up right" % name,
                          caller.wait_for_text(NOT_SET_UP, 15), caller.dump())
            cause = "%s was not created: no file can be made in %s/ (Permission denied)" % (
                data.file("vexil.ini"), data.path)
            results.check("%s: the console names the directory's permission, not the lock" %
                          name, says(bbs, caller, cause) and "could not be taken" not in
                          console(bbs), console(bbs)[-800:])
            caller.send(b"x")
            ended_with_0(results, name, bbs)
        results.check("%s: nothing was made" % name, os.listdir(data.path) == ["vexil"],
                      repr(os.listdir(data.path)))
    finally:
        data.remove()


def case_ini_beside_games(results, telnet, source_dir, vexil):
    """vexil.ini as a power loss leaves it (zero bytes), and made empty, beside games played."""
    games = (("Early Ann", 20260305, 4321), ("Early Bob", 20260310, 1234))
    for kind, ini in (("of zero bytes", b"\0" * 4096), ("that is empty", b"")):
        name = "a vexil.ini %s beside games" % kind
        data = e2e.DataDir(vexil, "ini", ini=False)
        try:
            for player, date, score in games:
                rel.append_game(data.file("vexil.dat"), player, date, score)
            with open(data.file("vexil.ini"), "wb") as f:
                f.write(ini)
            scores = rel.read(data.file("vexil.dat"))
            with remote_visit(results, telnet, source_dir, [data.program, e2e.TEST_DATE],
                              name) as v:
                if v is None:
                    continue
                bbs, caller, _ = v
                if ini:
                    results.check("%s: the caller is told the door is not set up right" % name,
                                  caller.wait_for_text(NOT_SET_UP, 15), caller.dump())
                    results.check("%s: the console says the file is damaged" % name,
                                  says(bbs, caller, "%s is damaged" % data.file("vexil.ini")),
                                  console(bbs)[-800:])
                    caller.send(b"x")
                else:
                    results.check("%s: a new BBS's menu" % name, e2e.menu_shown(caller),
                                  caller.dump())
                    e2e.quit_door(caller)
                ended_with_0(results, name, bbs)
            after = rel.ini_values(rel.read(data.file("vexil.ini"))) or {}
            if ini:
                results.check("%s: it is left as it is, no seed drawn" % name,
                              rel.read(data.file("vexil.ini")) == ini)
            else:
                results.check("%s: a seed is drawn and the first day is the first game's" % name,
                              after.get("BoardSeed", "0") != "0" and
                              after.get("StartDate") == "20260305", repr(after))
            results.check("%s: the games are kept" % name,
                          rel.read(data.file("vexil.dat")) == scores)
        finally:
            data.remove()


def far_record(path, slot, name, date, score):
    """A game written at slot of vexil.dat, far beyond its end: the slots between are a hole."""
    raw = struct.pack("<BBiiiHHBBBBH", 0xD6, 1, date, date, score, 12, 20, 4, 1, 1, 0, 95)
    encoded = name.encode("cp437")
    raw += bytes([len(encoded)]) + encoded.ljust(30, b"\0") + bytes(9)
    with open(path, "r+b") as f:
        f.seek(slot * rel.REC)
        f.write(raw)


CPU_BOUND = 30


def case_sparse_scores(results, telnet, source_dir, vexil):
    name = "a sparse vexil.dat of 2 GB"
    data = e2e.DataDir(vexil, "sparse")
    try:
        rel.append_game(data.file("vexil.dat"), "Early Ann", e2e.TEST_DAY, 4321)
        far_record(data.file("vexil.dat"), (2 << 30) // rel.REC, "Far Fay", e2e.TEST_DAY, 5678)
        if os.stat(data.file("vexil.dat")).st_blocks * 512 > (64 << 20):
            results.skip(name, "the file system here keeps no holes")
            return
        with remote_visit(results, telnet, source_dir, [data.program, e2e.TEST_DATE],
                          name) as v:
            if v is None:
                return
            bbs, caller, _ = v
            # Setting up 2 GB of slots costs the door seconds of processor time at start-up (the
            # holes themselves are never read), and on a loaded machine the clock time that takes
            # grows with the load: the bound is the door's own processor time.
            caller.wait_for(lambda c: e2e.menu_drawn(c) or
                            rel.cpu_seconds(door_pid(data.program)) > CPU_BOUND, 150)
            pid = door_pid(data.program)
            used = rel.cpu_seconds(pid)
            results.check("%s: the menu draws within %d s of the door's processor time (%.1f s)"
                          % (name, CPU_BOUND, used), e2e.menu_drawn(caller), caller.dump())
            caller.send(b"s")
            results.check("%s: the Day table shows the game far out in the file" % name,
                          caller.wait_for(lambda c: any("Far Fay" in line and "5,678" in line
                                                        for line in c.lines()), 30),
                          caller.dump())
            _, peak = rel.rss_kb(pid) if pid else (None, None)
            results.check("%s: the door holds its records, not the file's holes (%s KiB at "
                          "most)" % (name, peak), peak is not None and peak < 512 * 1024)
            caller.send(e2e.ESC)
            e2e.menu_shown(caller)
            e2e.quit_door(caller)
            ended_with_0(results, name, bbs)
    finally:
        data.remove()


def case_scores_too_large(results, telnet, source_dir, vexil):
    """A damaged vexil.dat of 100 GB on a node whose memory is bounded (6 GB of address
    space): its records cannot be held."""
    name = "a vexil.dat too large to hold"
    prlimit = shutil.which("prlimit")
    if prlimit is None:
        results.skip(name, "no prlimit to bound the door's memory")
        return
    if e2e.address_sanitized(vexil):
        results.skip(name, "a sanitizer build does not start under a bound on its address space")
        return
    data = e2e.DataDir(vexil, "huge")
    try:
        rel.append_game(data.file("vexil.dat"), "Early Ann", e2e.TEST_DAY, 4321)
        os.truncate(data.file("vexil.dat"), 100 << 30)
        argv = [prlimit, "--as=%d" % (6 << 30), "--", data.program, e2e.TEST_DATE]
        with remote_visit(results, telnet, source_dir, argv, name) as v:
            if v is None:
                return
            bbs, caller, _ = v
            results.check("%s: the caller is told the door is not set up right" % name,
                          caller.wait_for_text(NOT_SET_UP, 30), caller.dump())
            results.check("%s: the console says the scores cannot be held" % name,
                          says(bbs, caller, "%s holds 1677721600 record slots" %
                               data.file("vexil.dat")), console(bbs)[-800:])
            caller.send(b"x")
            ended_with_0(results, name, bbs)
    finally:
        data.remove()


def case_league_records_durable(results, source_dir, vexil):
    """The league's records reach the disk before vexil.lgs's cursor passes them: seen in the
    system calls of an exchange, a flush of vexil.lgr between its last write and the rename that
    puts the new vexil.lgs in place."""
    name = "league records on disk before the cursor"
    strace = shutil.which("strace")
    if strace is None:
        results.skip(name, "no strace to watch the door's system calls")
        return
    server = LeagueServer(source_dir)
    data = None
    try:
        if not results.require("%s: the league server runs" % name, server.ready):
            return
        server.command("FILL 2000")
        data = e2e.DataDir(vexil, "durable", ini=["InterBBS=1", "LeagueServer=127.0.0.1:%d" %
                                                  server.port, "BBSName=Durable BBS"])
        log = os.path.join(data.path, "calls.log")
        # LeakSanitizer cannot look for leaks under a tracer: in a sanitizer build it would
        # report that as a fault of its own.
        no_leak_check = ["env", "ASAN_OPTIONS=%s:detect_leaks=0" %
                         os.environ.get("ASAN_OPTIONS", "")]
        argv = no_leak_check + [strace, "-f", "-y", "-qq", "-o", log, "-e",
                "trace=pwrite64,write,fsync,fdatasync,rename,renameat,renameat2", "--",
                data.program, "-PDurable", e2e.TEST_DATE]
        caller = e2e.PtyCaller(argv, data.path)
        try:
            shown = e2e.menu_shown(caller, 60)
            if not shown and not os.path.exists(data.file("vexil.lgs")):
                results.skip(name, "the door does not run under strace here")
                return
            results.check("%s: the menu comes" % name, shown, caller.dump())
            results.check("%s: the farewell" % name, e2e.quit_door(caller), caller.dump())
            rel.exit_code(caller, 15)
        finally:
            caller.hang_up()
        with open(log, errors="replace") as f:
            calls = f.read().splitlines()
        lgr, lgs = data.file("vexil.lgr"), data.file("vexil.lgs")
        written = flushed = False
        problem = "no record written to vexil.lgr"
        for line in calls:
            if re.search(r"\b(pwrite64|write)\(\d+<%s>" % re.escape(lgr), line):
                written, flushed = True, False
                problem = None
            elif re.search(r"\bf(data)?sync\(\d+<%s>" % re.escape(lgr), line):
                flushed = True
            elif re.search(r"\brename(at2?)?\(.*\"%s\"" % re.escape(lgs), line) and \
                    written and not flushed:
                problem = "vexil.lgs replaced before vexil.lgr's records were flushed: " + line
                break
        results.check("%s: vexil.lgr is flushed before vexil.lgs moves on" % name,
                      problem is None, str(problem))
    finally:
        rel.stop_server(server)
        if data is not None:
            data.remove()


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    src = args.source_dir
    for label, case in (("claim only", case_claim_only), ("record no file", case_record_no_file),
                        ("ini beside games", case_ini_beside_games),
                        ("sparse scores", case_sparse_scores),
                        ("scores too large", case_scores_too_large)):
        e2e.guarded(results, label, case, results, telnet, src, vexil)
    e2e.guarded(results, "league durable", case_league_records_durable, results, src, vexil)
    prefix = door_user_prefix()
    if os.geteuid() != 0 or prefix is None:
        results.skip("another user's lock, a read-only install with a lock, an unwritable first "
                     "run", "making files of another user takes root, and setpriv")
    else:
        for label, case in (("other user's lock", case_other_users_lock),
                            ("read-only with lock", case_read_only_with_lock),
                            ("unwritable first run", case_first_run_unwritable)):
            e2e.guarded(results, label, case, results, telnet, src, vexil, prefix)
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
