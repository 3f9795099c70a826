"""What the end-to-end tests of the launch paths share: drop files of any comm type for one
caller (the BBS launcher's own lines, tools/bbs_launcher.py, with the caller's name as both real
name and handle, node 1), and a BBS's data directory and a caller on a pseudo-terminal that are
cleaned up however the case ends."""

import contextlib

import vexil_e2e as e2e
import bbs_launcher  # noqa: E402  (on the path once vexil_e2e is imported)


def facts(player, minutes):
    return bbs_launcher.CallerFacts(real_name=player, alias=player, minutes_left=minutes)


def write_door32(data, comm, handle, player, minutes=60):
    """data's DOOR32.SYS of the given comm type and handle; gives its path."""
    lines = bbs_launcher.door32_lines(handle, 1, facts(player, minutes))
    lines[0] = str(comm)
    return bbs_launcher.write_drop_file(data.path, "DOOR32.SYS", lines)


def write_doorsys(data, port, player, minutes=60):
    """data's DOOR.SYS naming "COM<port>:"; gives its path."""
    return bbs_launcher.write_drop_file(
        data.path, "DOOR.SYS", bbs_launcher.doorsys_lines(port, 1, facts(player, minutes)))


def write_dorinfo(data, port, player, minutes=60):
    """data's DORINFO1.DEF naming "COM<port>"; gives its path."""
    return bbs_launcher.write_drop_file(
        data.path, "DORINFO1.DEF", bbs_launcher.dorinfo_lines(port, facts(player, minutes)))


@contextlib.contextmanager
def data_dir(vexil, name, ini=None):
    """A BBS's data directory (vexil_e2e.DataDir), removed at the end."""
    data = e2e.DataDir(vexil, name, ini)
    try:
        yield data
    finally:
        data.remove()


@contextlib.contextmanager
def pty_visit(argv, cwd):
    """The door started on a pseudo-terminal (vexil_e2e.PtyCaller), hung up at the end."""
    caller = e2e.PtyCaller(argv, cwd)
    try:
        yield caller
    finally:
        caller.hang_up()
