#!/usr/bin/env python3
"""Keys typed ahead never answer the board preview, whose Enter spends the caller's one try of
the day. The real vexil on a one-node BBS (tools/bbs_launcher.py), the caller's socket named by
DOOR32.SYS, and a telnet caller (tools/telnet_caller.py) whose client works in line mode: at the
menu its "p" comes with the Enter after it in one piece, "p" CR LF, as a line-mode client (or a
laggy line) delivers it. Each case in a BBS of its own, at once:

- the Enter that came with the "p" leaves the preview waiting: ESC then takes the caller back
  to the menu, and vexil.dat holds no record;
- an Enter pressed once the preview shows drops the caller in: the game starts, and vexil.dat
  holds its record.

    test_typed_ahead.py --build-dir BUILD --source-dir SOURCE
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil_e2e as e2e  # noqa: E402

PLAYER = "Tester"
LINE_MODE_P = b"p\r\n"
LINE_MODE_ENTER = b"\r\n"


def preview_whole(caller):
    """Today's board preview with every part of it come, its title bar to its status line."""
    return all(caller.find(text) is not None for text in (
        "TODAY'S BOARD", "Sun Mar 15, 2026", "Nobody has played this one yet.",
        "One try per board", e2e.PREVIEW_QUESTION, "Good luck, %s." % PLAYER))


def at_preview(results, telnet, source_dir, vexil, name, case):
    """A BBS of its own, the caller in its menu sending "p" CR LF in one write; case(results,
    caller, data, name) runs once the preview has come whole."""
    data = e2e.DataDir(vexil, "ahead")
    bbs = e2e.Bbs(source_dir, [data.program, e2e.TEST_DATE], "door32",
                  tempfile.mkdtemp(prefix="e2e-node-"))
    caller = telnet.TelnetCaller(80, 24)
    try:
        if not e2e.connect_when_listening(results, bbs, caller, name):
            return
        if not results.require("%s: the title and the menu draw" % name,
                               caller.wait_for(e2e.menu_drawn, 15), caller.dump()):
            return
        caller.send(LINE_MODE_P)
        if not results.check("%s: the board preview shows whole" % name,
                             caller.wait_for(preview_whole, 15), caller.dump()):
            return
        case(results, caller, data, name)
    finally:
        caller.hang_up()
        bbs.stop()
        data.remove()


def typed_enter_does_not_answer(results, caller, data, name):
    # The preview cleared the menu: the hint stands again only once the preview is left (and
    # is seen even should an ESC sent again reach the menu and end the visit).
    caller.watch(e2e.MENU_HINT)
    back = e2e.answer_preview(caller, e2e.ESC, lambda c: c.was_shown(e2e.MENU_HINT))
    results.check("%s: the preview waited, and ESC goes back to the menu" % name,
                  back is not None, caller.dump())
    recs, whole = data.records()
    results.check("%s: vexil.dat holds no record: the try is not spent" % name,
                  whole and recs == [], repr(recs))


def enter_at_the_preview_starts(results, caller, data, name):
    started = e2e.answer_preview(caller, LINE_MODE_ENTER,
                                 lambda c: c.find("COLUMNS LEFT") is not None)
    results.check("%s: Enter at the preview starts the game" % name, started is not None,
                  caller.dump())
    recs, whole = data.records()
    results.check("%s: vexil.dat holds the game's record" % name,
                  whole and len(recs) == 1 and recs[0]["mark"] == 0xD6 and
                  recs[0]["outcome"] == 0 and recs[0]["name"] == PLAYER and
                  recs[0]["board"] == e2e.TEST_DAY, repr(recs))


def main():
    args, telnet, vexil = e2e.start(__doc__.splitlines()[0])
    results = e2e.Results()
    src = args.source_dir
    e2e.run_parallel(results, [
        ("typed-ahead Enter", at_preview,
         (results, telnet, src, vexil, "typed-ahead Enter", typed_enter_does_not_answer)),
        ("Enter at the preview", at_preview,
         (results, telnet, src, vexil, "Enter at the preview", enter_at_the_preview_starts)),
    ])
    return e2e.finish(results)


if __name__ == "__main__":
    sys.exit(main())
