#!/usr/bin/env python3
"""The message box as a user meets it, under the Xvfb display of the test run.

Runs msgboxprobe.exe under Wine and looks for a window with the caption "Error"
through xdotool: with boxes allowed it must appear, take a key and only then
leave its record in the log; after "-nomessage" (and a later parse without it)
no box may appear and the record is still written.

usage: message_box_test.py <wine loader> <msgboxprobe.exe>
Exit 77 (skipped) without a display or xdotool.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check  # noqa: E402
from runs import records, windows_path  # noqa: E402

WINE, PROBE = sys.argv[1], sys.argv[2]
RECORD = "INFO: MessageDisplay=Given Java does not exist or imcomplete. "


def error_boxes():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Error$"], capture_output=True, text=True)
    return found.stdout.split()


def start_probe(log, *parses):
    return subprocess.Popen([WINE, PROBE, windows_path(log), "100", "-108", "", *parses],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def box_appears_and_closes_with_a_key(scratch):
    log = os.path.join(scratch, "box.log")
    # Under load Wine now and then fails to start a program at all: it ends at
    # once with a failure and has written nothing. Only that is started again,
    # twice at most, as scripts/wine-test.sh does for the test programs.
    for attempt in (1, 2, 3):
        probe = start_probe(log)
        deadline = time.time() + 90
        boxes = []
        while time.time() < deadline and probe.poll() is None:
            boxes = error_boxes()
            if boxes:
                break
            time.sleep(0.2)
        if boxes or probe.returncode in (None, 0) or os.path.exists(log) or attempt == 3:
            break
        print(f"Wine returned {probe.returncode} and the probe wrote nothing: it did not start; "
              f"starting it again (attempt {attempt + 1})", file=sys.stderr)
    try:
        check(boxes, f"no window with the caption Error appeared (the probe: {probe.poll()})")
        check(probe.poll() is None, "MessageDisplay returned while its box was open")
        check(records(log) == [], "the record came before the box was closed")
        subprocess.run(["xdotool", "windowfocus", "--sync", boxes[0]], check=True, timeout=30)
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=30)
        check(probe.wait(timeout=60) == 0, "the probe failed")
        check(records(log) == [RECORD], records(log))
    finally:
        if probe.poll() is None:
            probe.kill()


def no_box_after_nomessage(scratch):
    log = os.path.join(scratch, "quiet.log")
    probe = start_probe(log, "-quiet -nomessage", "-quiet")
    try:
        deadline = time.time() + 90
        while time.time() < deadline and probe.poll() is None:
            check(not error_boxes(), "a box appeared although -nomessage was given")
            time.sleep(0.2)
        check(probe.poll() == 0, "MessageDisplay did not return by itself")
        check(records(log)[-1:] == [RECORD], records(log))
    finally:
        if probe.poll() is None:
            probe.kill()


def main():
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None:
        print("skipped: needs DISPLAY and xdotool")
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        for check in (box_appears_and_closes_with_a_key, no_box_after_nomessage):
            check(scratch)
            print("ok:", check.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
