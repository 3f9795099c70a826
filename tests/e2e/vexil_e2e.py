"""What the end-to-end tests of the real vexil share: a BBS's data directory with the program
copied into it (the program keeps its data beside itself), the caller's part of a visit (the
title and menu, today's board played to its end, the scoreboards, the quit), a caller on a
pseudo-terminal for the stdio and local launch paths, and the score file read back.

Days are fixed with -T and boards are short (PiecesPerDay=20 in a prepared vexil.ini), so a
whole visit takes seconds.
"""

import errno
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import test_door_probe as probe  # noqa: E402  (the harness: results, the BBS, the tools)

Bbs = probe.Bbs


class Results(probe.Results):
    """The harness's results, for cases that run at once: one line of output at a time."""

    def __init__(self):
        super().__init__()
        self.lock = threading.Lock()

    def check(self, name, ok, detail=""):
        with self.lock:
            return super().check(name, ok, detail)

    def skip(self, name, why):
        with self.lock:
            super().skip(name, why)



guarded = probe.guarded

TEST_DATE = "-T20260315"
TEST_DAY = 20260315
MENU_HINT = "Up/Down + ENTER, or press a letter"
FAREWELL = "Thanks for playing Vexillo."

try:
    import pexpect
    import pyte
except ImportError:  # pragma: no cover - the entry re-runs under Debian's python3
    pexpect = pyte = None


def start(argv_tail_doc):
    """The common start of a test program: arguments, Debian's python3 for pyte and pexpect,
    the built program. Gives (args, telnet module, vexil path) or exits."""
    import argparse
    parser = argparse.ArgumentParser(description=argv_tail_doc)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))
    args = parser.parse_args()
    if pyte is None or pexpect is None:
        if os.path.exists(probe.DEBIAN_PYTHON) and \
                os.path.realpath(sys.executable) != os.path.realpath(probe.DEBIAN_PYTHON):
            os.execv(probe.DEBIAN_PYTHON, [probe.DEBIAN_PYTHON] + sys.argv)
        print("python3-pyte and python3-pexpect are needed")
        print("0 passed, 1 failed")
        sys.exit(1)
    telnet = probe.import_tools(args.source_dir)
    vexil = os.path.join(os.path.abspath(args.build_dir), "vexil")
    if not os.path.exists(vexil):
        print("vexil is not built in %s" % args.build_dir)
        print("0 passed, 1 failed")
        sys.exit(1)
    return args, telnet, vexil


def finish(results):
    return results.finish()


# ---------------------------------------------------------------------------------------------
# A BBS's data directory
# ---------------------------------------------------------------------------------------------

PREPARED_INI = [
    "PiecesPerDay=20",
    "MakeupDays=30",
    "PlayAheadDay=22",
    "SpecialBoards=1",
    "BoardSeed=424242",
    "StartDate=20260301",
    "InterBBS=0",
]


def address_sanitized(program):
    """Whether program was built with AddressSanitizer, which reserves terabytes of address
    space for itself and holds freed memory back on purpose: a bound on the door's address space
    stops it from starting, and its resident size says nothing of the door's own."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


def copy_program(source, copy):
    """Copies the program by a process of its own. Copied here, the copy would be open for
    writing in this process while other threads start children: a child forked then holds it
    until its own exec, and starting the copy in that moment fails with "Text file busy"."""
    subprocess.run(["cp", "-p", source, copy], check=True, stdin=subprocess.DEVNULL)


class DataDir:
    """A directory with a copy of vexil and a prepared vexil.ini: one BBS."""

    def __init__(self, vexil, name="bbs", ini=None):
        self.path = tempfile.mkdtemp(prefix="e2e-%s-" % name)
        self.program = os.path.join(self.path, "vexil")
        copy_program(vexil, self.program)
        if ini is not False:
            self.write_ini(PREPARED_INI + list(ini or []))

    def write_ini(self, lines):
        with open(self.file("vexil.ini"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def file(self, name):
        return os.path.join(self.path, name)

    def exists(self, name):
        return os.path.exists(self.file(name))

    def records(self):
        """vexil.dat as a list of records (dicts), and whether its size was whole records."""
        try:
            with open(self.file("vexil.dat"), "rb") as f:
                data = f.read()
        except OSError:
            return [], True
        recs = []
        for at in range(0, len(data) - len(data) % 64, 64):
            raw = data[at:at + 64]
            mark, outcome, board, played, score = struct.unpack_from("<BBiii", raw, 0)
            length = min(raw[24], 30)
            recs.append({"mark": mark, "outcome": outcome, "board": board, "played": played,
                         "score": score, "name": raw[25:25 + length].decode("cp437"),
                         "league": raw[55]})
        return recs, len(data) % 64 == 0

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# A caller on a pseudo-terminal: the door in stdio mode, or a local session
# ---------------------------------------------------------------------------------------------

def spawn_when_written(spawn):
    """Runs spawn, again while the program is still busy being written: a copy of it just made
    by one thread stays open in a child that another thread has forked and not yet started
    (ETXTBSY), for a moment. Bounded to about two seconds."""
    for _ in range(100):
        try:
            return spawn()
        except OSError as e:
            if e.errno != errno.ETXTBSY:
                raise
            time.sleep(0.02)
    return spawn()


class PtyCaller(probe.import_tools().ScreenCaller):
    """The door on a pseudo-terminal of 80x24, its output shown through a terminal emulator.
    The same screen calls as the telnet caller's, so the visit steps below serve both."""

    def __init__(self, argv, cwd, utf8=False):
        self.screen = pyte.Screen(80, 24)
        self.stream = pyte.Stream(self.screen)
        self.encoding = "utf-8" if utf8 else "cp437"
        self.lock = threading.Condition()
        self.closed_by_peer = False
        self.reading = threading.Event()
        self.reading.set()
        self.child = spawn_when_written(lambda: pexpect.spawn(
            argv[0], argv[1:], cwd=cwd, dimensions=(24, 80), encoding=None, env=probe_env()))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        decoder = __import__("codecs").getincrementaldecoder(self.encoding)("replace")
        # Straight from the pty: pexpect's reader reaps the child on end of file, which would
        # race the waits for its exit code on the test's own thread.
        while True:
            self.reading.wait()
            try:
                data = os.read(self.child.child_fd, 4096)
            except OSError:
                data = b""
            if not data:
                with self.lock:
                    self.closed_by_peer = True
                    self.lock.notify_all()
                return
            with self.lock:
                self.stream.feed(decoder.decode(data))
                self._screen_fed()
                self.lock.notify_all()

    def send(self, data):
        self.child.send(data)

    def stop_reading(self):
        """The caller's client freezes: the door's output is no longer taken."""
        self.reading.clear()

    def exit_code(self, timeout):
        """The door's exit code once it has ended (None when it did not within timeout)."""
        deadline = time.monotonic() + timeout
        while self.child.isalive() and time.monotonic() < deadline:
            time.sleep(0.05)
        if self.child.isalive():
            self.child.terminate(force=True)
            return None
        # A reader stopped to freeze the caller's client takes the rest now, up to its end.
        self.reading.set()
        self.reader.join(2)
        self.child.close()
        return self.child.exitstatus if self.child.signalstatus is None else \
            -self.child.signalstatus

    def hang_up(self):
        self.reading.set()
        if self.child.isalive():
            self.child.terminate(force=True)


def probe_env():
    env = dict(os.environ)
    env.pop("BBSDEV_DRP", None)
    env["TERM"] = "xterm"
    return env


# ---------------------------------------------------------------------------------------------
# The caller's part of a visit
# ---------------------------------------------------------------------------------------------

ENTER = b"\r\x00"
ESC = b"\x1b"


def connect_when_listening(results, bbs, caller, name):
    """Connects the caller once the BBS listens; False (a failed check) when it never does."""
    _, words = bbs.expect("LISTENING", 10)
    if not results.require("%s: the BBS listens" % name, words is not None):
        return False
    caller.connect("127.0.0.1", int(words[2]))
    return True


def menu_shown(caller, timeout=15):
    return caller.wait_for_text(MENU_HINT, timeout)


def menu_drawn(caller):
    """The menu with its logo and tag line: the whole of the title screen, not only its key
    hint (its cells come in an order of the door's own)."""
    return caller.find(MENU_HINT) is not None and caller.find("same gems") is not None and \
        "\u2588" in caller.lines()[1]


# ---------------------------------------------------------------------------------------------
# What the play and results screens show, read only once it has come whole
# ---------------------------------------------------------------------------------------------

SCORE_FIGURE = re.compile(r" *\d{1,3}(?:,\d{3})*")
GAME_ENDS = ("ALL COLUMNS DROPPED!", "THE WELL IS FULL")


def results_score(caller):
    """The final score on the results screen once its figure has wholly come, else None. The
    figure stands right-aligned in 14 cells 22 columns right of its label, in bright yellow, its
    padding too: a cell still to come shows in the cleared screen's colour, so a figure read in
    part (its digits or the blank before them missing) is not taken."""
    at = caller.find("FINAL SCORE")
    if at is None:
        return None
    text = caller.field(at[0] + 22, at[1], 14, "brown", bold=True)
    if text is None or not SCORE_FIGURE.fullmatch(text):
        return None
    return int(text.replace(",", ""))


def count_text(caller):
    """The play screen's count of columns still to come, as it stands (its 20 cells under the
    label), or None where no play screen shows. The door writes it only when it changes."""
    at = caller.find("COLUMNS LEFT")
    if at is None:
        return None
    lines = caller.lines()
    return lines[at[1]][at[0] - 1:at[0] + 19] if at[1] < len(lines) else None


def columns_left(caller):
    """The number of columns still to come on the play screen, or None where none is shown
    whole. While the count changes it may show old and new digits at once for a moment: a
    number waited for is one given in full; a number only read serves to pace keys."""
    match = re.fullmatch(r"(\d+) of (\d+) *", count_text(caller) or "")
    if match is None or int(match.group(1)) > int(match.group(2)):
        return None
    return int(match.group(1))


def game_running(caller):
    """The play screen shows columns still to come and no end of the game."""
    return bool(columns_left(caller)) and not any(caller.find(t) for t in GAME_ENDS)


# A hard drop that changed nothing in this long is sent again: the door throws away the keys
# of its count-in ("READY..."), which on a loaded machine may outlast the first look at the play
# screen. A second column dropped is as good as the first wherever this is used.
DROP_AGAIN = 3.0


def drop_one(caller, timeout=20):
    """Hard-drops the falling column and waits until the play screen's count shows it (or the
    game has ended); gives whether it did. Once this is true the game takes keys."""
    if not caller.wait_for(game_running, timeout):
        return False
    before = count_text(caller)
    return drop_until(caller, lambda c: count_text(c) != before, timeout)


PREVIEW_QUESTION = "ENTER  drop in          ESC  not now"
# How long a key sent to the board preview is given to be answered before it is sent again. The
# preview throws away the keys that came before it went out whole, and a door held back by a
# loaded machine right after sending it takes a key sent as soon as it was seen for one of those.
PREVIEW_ANSWER_WAIT = 10.0


def answer_preview(caller, key, answered, timeout=20):
    """Sends key to the board preview, and again while the preview still stands with
    answered(caller) false PREVIEW_ANSWER_WAIT after it. Gives when the last key went, once
    answered holds (within timeout), else None."""
    deadline = time.monotonic() + timeout
    while True:
        caller.send(key)
        sent = time.monotonic()
        if caller.wait_for(answered, min(PREVIEW_ANSWER_WAIT, max(0.0, deadline - sent))):
            return sent
        if time.monotonic() >= deadline:
            return None
        if caller.find(PREVIEW_QUESTION) is None:
            # The preview has been answered: what it leads to is still on its way.
            return sent if caller.wait_for(answered, deadline - time.monotonic()) else None
        print("note: the preview took the key for one that came before it went out: sent again")


def start_today(results, caller, name):
    """From the menu through today's board preview into the game; false when a step failed
    (it is counted). The play screen's frame tells that the game is on: "GO!" is drawn and
    cleared 900 ms later, and on a loaded machine both can reach the screen in one update."""
    caller.send(b"p")
    if not results.require("%s: the board preview" % name,
                           caller.wait_for_text(PREVIEW_QUESTION, 20), caller.dump()):
        return False
    started = answer_preview(caller, ENTER, lambda c: c.find("COLUMNS LEFT") is not None)
    return results.require("%s: the game starts" % name, started is not None, caller.dump())


def play_today(results, caller, name):
    """Plays today's board from the menu to its results with hard drops; gives the final score
    shown, or None when a step failed (it is counted)."""
    if not start_today(results, caller, name):
        return None
    score = drop_to_results(results, caller, name)
    if score is None:
        return None
    caller.wait_for_text("Press any key", 10)
    results.require("%s: back in the menu after the results" % name, leave_results(caller),
                    caller.dump())
    return score


def results_shown(caller):
    return caller.find("FINAL SCORE") is not None


def drop_until(caller, done, timeout):
    """From the play screen, hard drops until done(caller) holds; gives whether it did. A drop
    goes only while the game runs (a key that reached the results after their first 400 ms
    would leave them before they are seen), each once the one before shows on the count."""
    deadline = time.monotonic() + timeout
    while not done(caller) and time.monotonic() < deadline:
        if game_running(caller):
            before = count_text(caller)
            caller.send(b" ")
            caller.wait_for(lambda c: count_text(c) != before or done(c),
                            min(DROP_AGAIN, max(0.0, deadline - time.monotonic())))
        else:
            caller.wait_for(lambda c: game_running(c) or done(c),
                            max(0.0, deadline - time.monotonic()))
    return done(caller)


def drop_to_results(results, caller, name, timeout=120):
    """From the play screen, hard drops until the results show; gives the final score once its
    figure has wholly come, or None when a step failed (it is counted)."""
    drop_until(caller, results_shown, timeout)
    if not results.require("%s: the game runs to its results" % name,
                           caller.wait_for(results_shown, 5), caller.dump()):
        return None
    # The label comes before its figure as often as not.
    if not caller.wait_for(lambda c: results_score(c) is not None, 10):
        results.check("%s: the final score is shown" % name, False, caller.dump())
        return None
    return results_score(caller)


REFUSED = "Could not write to the score file."


def game_refused(results, caller, name, timeout=20):
    """From the menu, today's board dropped into where its record cannot be written: the caller
    is told, and the door goes on to its menu."""
    caller.send(b"p")
    caller.wait_for_text(PREVIEW_QUESTION, 15)
    # Seen even when an Enter sent again closes it at once.
    caller.watch(REFUSED)
    told = answer_preview(caller, ENTER, lambda c: c.was_shown(REFUSED), timeout)
    results.check("%s: the caller is told the game cannot be banked" % name, told is not None,
                  caller.dump())
    caller.send(b"x")
    results.check("%s: the door goes on to its menu" % name, menu_shown(caller, timeout),
                  caller.dump())


def leave_results(caller, arrived=None, timeout=30):
    """Presses a key on the results screen until the screen it leads to has come (arrived(wait)
    waits for it up to wait seconds; the menu by default). The results throw away the keys of
    their first 400 ms, which on a loaded machine can take in a key sent well after the screen
    was seen; "x" does nothing in the menu, should one more reach it."""
    arrived = arrived or (lambda wait: menu_shown(caller, wait))
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        caller.send(b"x")
        if arrived(1.0):
            return True
    return False


def scoreboard_shows(results, caller, name, player, score):
    """Opens the scoreboards, checks today's Day table for the player's score (when one is
    given), and goes back to the menu."""
    caller.send(b"s")
    shown = caller.wait_for_text("SCOREBOARDS", 10)
    results.check("%s: the scoreboards open, with %s on the title bar" % (name, player),
                  shown and caller.wait_for(lambda c: c.lines()[0].rstrip().endswith(player),
                                            5), caller.dump())
    if shown and score is not None:
        text = "{:,}".format(score)
        results.check("%s: the Day table shows %s with %s" % (name, player, text),
                      caller.wait_for(lambda c: any(player in line and text in line
                                                    for line in c.lines()), 5),
                      caller.dump())
    caller.send(ESC)
    return results.require("%s: back in the menu" % name, menu_shown(caller), caller.dump())


SCOREBOARD_TABS = ("Day", "Winners", "Month", "Champs", "All-Time", "Top Days", "Records")


def scoreboard_tab_shown(caller, number):
    """Whether the scoreboards show table number (1 to 7) as the one chosen: its tab, on the
    second row, drawn whole on the chosen tab's cyan."""
    label = " %d %s " % (number, SCOREBOARD_TABS[number - 1])
    at = caller.find(label)
    return at is not None and at[1] == 2 and \
        caller.field(at[0], 2, len(label), "white", bold=True, bg="cyan") == label


def quit_door(caller):
    caller.send(b"q")
    return caller.wait_for_text(FAREWELL, 10)


def whole_visit(results, caller, name, player):
    """The title and menu, today's board played, the scoreboards, the quit. Gives the score
    played, if any."""
    drawn = menu_shown(caller)
    results.check("%s: the title and the menu draw" % name, drawn, caller.dump())
    if not drawn:
        return None
    results.check("%s: the logo and the tag line" % name, caller.wait_for(menu_drawn, 5),
                  caller.dump())
    score = play_today(results, caller, name)
    scoreboard_shows(results, caller, name, player, score)
    results.check("%s: the farewell" % name, quit_door(caller), caller.dump())
    return score


def check_banked(results, name, data, player, score):
    recs, whole = data.records()
    mine = [r for r in recs if r["name"] == player]
    if score is None:
        return  # the game did not run to its results: that failure is counted already
    results.check("%s: vexil.dat holds the finished game" % name,
                  whole and len(mine) == 1 and mine[0]["mark"] == 0xD6 and
                  mine[0]["outcome"] in (1, 2) and mine[0]["score"] == score and
                  mine[0]["board"] == TEST_DAY and mine[0]["played"] == TEST_DAY,
                  repr(recs))


def check_quit_banked(results, name, data, player):
    """The one game of a visit cut short, banked as quit (result 3)."""
    recs, whole = data.records()
    results.check("%s: the game is banked as quit (result 3)" % name,
                  whole and len(recs) == 1 and recs[0]["outcome"] == 3 and
                  recs[0]["name"] == player and recs[0]["board"] == TEST_DAY, repr(recs))


def run_parallel(results, cases):
    """Runs independent cases (name, function, args) at once; an error in one is one failure."""
    threads = [threading.Thread(target=guarded, args=(results, name, fn) + tuple(args))
               for name, fn, args in cases]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def run_quietly(argv, **kw):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, **kw)
