"""What the reliability tests of the real vexil share: how long they run (short in ctest, long by
hand), the BBS's files read back and compared with what they held before, and the figures a
long run reports.

The length of a run: VEXIL_SOAK=long (or a whole number, the factor over the ctest run) in the
environment; unset, the runs are the short ones that ctest takes.
"""

import os
import random
import shutil
import struct
import time

import vexil_e2e as e2e

REC = 64
KEY_REC = 128


def soak_factor():
    """1 for the ctest run; more for the long runs by hand."""
    value = os.environ.get("VEXIL_SOAK", "")
    if value == "long":
        return 10
    try:
        return max(1, int(value))
    except ValueError:
        return 1


def rng():
    """A random source whose seed is printed, so a failing run can be repeated
    (VEXIL_SOAK_SEED)."""
    seed = int(os.environ.get("VEXIL_SOAK_SEED", "0")) or random.randrange(1, 1 << 30)
    print("seed %d" % seed)
    return random.Random(seed)


class Tally:
    """Counts of checks over many rounds: one line per kind at the end, failures with their
    details as they happen (the first few of each kind)."""

    def __init__(self, results):
        self.results = results
        self.counts = {}
        self.failures = {}

    def check(self, kind, ok, detail=""):
        done, failed = self.counts.get(kind, (0, 0))
        self.counts[kind] = (done + 1, failed + (0 if ok else 1))
        if not ok and failed < 3:
            self.results.check(kind, False, detail)
        return ok

    def report(self):
        for kind, (done, failed) in sorted(self.counts.items()):
            if not failed:
                self.results.check("%s (%d times)" % (kind, done), True)
            else:
                print("FAILED %d of %d: %s" % (failed, done, kind))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def whole_part(data):
    data = data or b""
    return data[:len(data) - len(data) % REC]


def records_of(data):
    return [whole_part(data)[i:i + REC] for i in range(0, len(whole_part(data)), REC)]


def rec_name(raw):
    return raw[25:25 + min(raw[24], 30)].decode("cp437")


def score_file_sound(before, after, players, league_byte_may_change=False):
    """None when vexil.dat after a run is what it may be: every whole record that was there is
    unchanged (the league state byte aside where an exchange may set it), the records added
    belong to the given players, at most one each, each a record in use; else what is wrong."""
    old, new = records_of(before), records_of(after)
    if len(new) < len(old):
        return "records lost: %d before, %d after" % (len(old), len(new))
    for i, (a, b) in enumerate(zip(old, new)):
        if league_byte_may_change:
            a, b = a[:55] + a[56:], b[:55] + b[56:]
        if a != b:
            return "record %d changed: %s -> %s" % (i, a.hex(), b.hex())
    added = [rec_name(r) for r in new[len(old):]]
    for r in new[len(old):]:
        if r[0] != 0xD6 or r[1] > 3:
            return "an added record is not a record in use: %s" % r.hex()
    if len(set(added)) != len(added) or any(n not in players for n in added):
        return "added records of %r, expected at most one of each of %r" % (added, players)
    return None


def append_game(path, name, date, score):
    """A finished game of another caller, appended to the score file as the game banks one."""
    raw = struct.pack("<BBiiiHHBBBBH", 0xD6, 1, date, date, score, 12, 20, 4, 1, 1, 0, 95)
    encoded = name.encode("cp437")[:30]
    raw += bytes([len(encoded)]) + encoded.ljust(30, b"\0") + bytes(9)
    with open(path, "ab") as f:
        f.write(raw)


def ini_values(data):
    """vexil.ini as a dict, or None when it does not read as lines of key=value."""
    if data is None:
        return None
    try:
        text = data.decode("cp437")
    except UnicodeDecodeError:
        return None
    values = {}
    for line in text.replace("\r\n", "\n").split("\n"):
        line = line.strip()
        if not line or line.startswith(";") or line.startswith("["):
            continue
        if "=" not in line:
            return None
        key, _, value = line.partition("=")
        values[key.strip()] = value.strip()
    return values


def ini_sound(data, expect):
    values = ini_values(data)
    if values is None:
        return "vexil.ini does not read back: %r" % (data or b"")[:200]
    wrong = {k: values.get(k) for k, v in expect.items() if values.get(k) != v}
    return "vexil.ini lost values: %r" % wrong if wrong else None


def key_file_sound(data, names_saved):
    """None when vexil.key is whole 128-byte records of sets in use (a torn tail allowed, as
    the score file's), holding a set for every name whose save was seen to end."""
    if data is None:
        return None if not names_saved else "vexil.key is gone"
    whole = data[:len(data) - len(data) % KEY_REC]
    names = set()
    for at in range(0, len(whole), KEY_REC):
        raw = whole[at:at + KEY_REC]
        if raw[0] == ord("G"):
            if raw[1] > 30:
                return "a key record with a name of %d characters" % raw[1]
            names.add(raw[2:2 + raw[1]].decode("cp437").upper())
    lost = [n for n in names_saved if n.upper() not in names]
    return "key sets lost: %r" % lost if lost else None


def leftovers(path):
    """Files in a data directory that a run left behind: rewrites never finished."""
    return sorted(n for n in os.listdir(path) if n.endswith(".new"))


def rss_kb(pid):
    """(VmRSS, VmHWM) of a process in KiB, or (None, None) when it is gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])
    except (OSError, KeyError, ValueError):
        return None, None


def cpu_seconds(pid):
    """The processor time a process has used so far (user and system), 0 when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError, TypeError):
        return 0.0


def wait_gone(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


def stop_server(server):
    """Ends a league test server, whatever its control port answers on the way out."""
    try:
        server.stop()
    except Exception:  # noqa: BLE001 - a reply that is no text: the process is ended below
        if server.proc.poll() is None:
            server.proc.kill()
        server.proc.wait()
        shutil.rmtree(server.db, ignore_errors=True)


def exit_code(caller, timeout):
    """The exit code of a door on a pseudo-terminal. The caller's reader thread may reap the
    door at the same moment as this one looks (pexpect then says the child is gone): the status
    that thread took is used."""
    try:
        return caller.exit_code(timeout)
    except Exception:  # noqa: BLE001 - ptyprocess's error for a child reaped by the other thread
        wait_gone(caller.child.pid, timeout)
        caller.reader.join(2)
        proc = caller.child.ptyproc
        if proc.signalstatus is not None:
            return -proc.signalstatus
        return proc.exitstatus


RECORD = struct.Struct("<BBiii")
