#!/usr/bin/env python3
"""The startup dialog as a user meets it: the real setup.exe under Wine on the
test run's Xvfb display, against depots built on disk with the stand-in
runtime package (jrestub.exe) and launcher (launcherstub.exe).

The dialog is found with xdotool by its caption, keys go to it after a focus,
screenshots are taken with ImageMagick's import, and setup.exe is started from
guirun.exe, which reports its full 32-bit exit code.

usage: startup_dialog_test.py <wine loader> <bin dir> <guirun.exe> <artifact dir> <check>
The branding check runs the native setupbrand named by BOOT_SETUPBRAND.
Exit 77 (skipped) without a display, xdotool or import.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check  # noqa: E402
from runs import launcher_result, wait_for, windows_path, write  # noqa: E402

WINE, BIN, GUIRUN, ARTIFACTS = sys.argv[1:5]
CAPTION = "Vorn Teldar"
NOSPACE_CAPTION = "Vorn Halvek"
LAYOUT_TAGS = ["Dialog", "BITMAP", "Title", "Progress", "Final Dialog"]
CANCEL_RECORD = "WARNING: Startup::SRun::Start::Decompress=Process has been cancelled while decompressing 1st JRE."
NOSPACE_RECORD = "ERROR: Startup::SRun::Start::m_nospace=Not enough space."
WALK_CANCEL_RECORD = "WARNING: Startup::SRun::Start::WalkThroughTree=Process has been cancelled."
COPY_CANCEL_RECORD = "WARNING: Startup::SRun::Start::CopyPaths=Process has been cancelled"
# Large trees of one-byte files (folders, files in each): the walk of the
# first takes about ten seconds on these machines when they are quiet, the
# copy pass of the second about fifteen.
WALK_TREE = (100, 500)
COPY_TREE = (40, 500)
# How soon after Escape the run must have ended: generous for a shared,
# noisy machine; the measured figure is printed.
CANCEL_BOUND_S = 10.0


def stub_ini(settings):
    return "[stub]\n" + "".join(f"{key}={value}\n" for key, value in settings.items())


def make_depot(root, jre=None, launcher=None, keys="", program=None):
    """A depot: setup.exe with its data file, the launch configuration, the
    package under jre\\ and the launcher under launcher\\ (staged by copy1),
    and any further launch keys."""
    depot = os.path.join(root, "depot")
    os.makedirs(depot)
    shutil.copy(program or os.path.join(BIN, "setup.exe"), os.path.join(depot, "setup.exe"))
    write(os.path.join(depot, "setup.dat"), "[default]\ninifile=Teldar.ini\n")
    write(os.path.join(depot, "Teldar.ini"),
          "[properties]\nPRODUCT=VornTeldar\n\n[default]\njre=jre/jre.exe\njretarget=runtime\n"
          "launch=launcher/launch.exe\ncopy1=launcher\n" + keys)
    os.makedirs(os.path.join(depot, "jre"))
    shutil.copy(os.path.join(BIN, "jrestub.exe"), os.path.join(depot, "jre", "jre.exe"))
    write(os.path.join(depot, "jre", "jre.stub.ini"), stub_ini(jre or {}))
    os.makedirs(os.path.join(depot, "launcher"))
    shutil.copy(os.path.join(BIN, "launcherstub.exe"), os.path.join(depot, "launcher", "launch.exe"))
    write(os.path.join(depot, "launcher", "launch.stub.ini"), stub_ini(launcher or {}))
    return depot


class Run:
    """One run of setup.exe in dialog mode, started from guirun.exe."""

    def __init__(self, root, depot, *options, templocation=True):
        self.root = root
        self.log = os.path.join(root, "run.log")
        self.temp = os.path.join(root, "temp")
        os.makedirs(self.temp, exist_ok=True)
        self.code_file = os.path.join(root, "exit.txt")
        temp = f'-templocation "{windows_path(self.temp)}" ' if templocation else ""
        command = (f'"{windows_path(os.path.join(depot, "setup.exe"))}" {" ".join(options)} '
                   f'{temp}-applogloc "{windows_path(self.log)}"')
        env = dict(os.environ, GUIRUN_CMD=command)
        self.process = subprocess.Popen([WINE, GUIRUN, windows_path(self.code_file)], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=120):
        """The full exit code of setup.exe."""
        self.process.wait(timeout=timeout)
        with open(self.code_file) as f:
            return int(f.read())

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()

    def records(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="latin-1") as f:
            return [line.rstrip("\r\n") for line in f if line.startswith(("INFO:", "ERROR:", "WARNING:"))]

    def staging(self):
        found = [d for d in os.listdir(self.temp) if d.startswith("_setup")]
        return os.path.join(self.temp, found[0]) if len(found) == 1 else None


def make_tree(path, folders, files):
    for f in range(folders):
        folder = os.path.join(path, f"d{f:03}")
        os.makedirs(folder)
        for n in range(files):
            with open(os.path.join(folder, f"f{n:04}.txt"), "wb") as out:
                out.write(b"x")


def wait_for_end_after_escape(run, record, timeout):
    """Seconds from now until the cancel record is in the log, until the
    program's last record is, and until the run has ended."""
    start = time.time()
    seen = last = None
    while run.running() and time.time() < start + timeout:
        records = run.records()
        if seen is None and record in records:
            seen = time.time() - start
        if last is None and records and records[-1].startswith("INFO: CStartupApp::ExitInstance="):
            last = time.time() - start
        time.sleep(0.05)
    code = run.wait(timeout=max(1.0, start + timeout - time.time()))
    ended = time.time() - start
    return code, (seen if seen is not None else ended), (last if last is not None else ended), ended


def count_files(path):
    return sum(len(names) for _, _, names in os.walk(path))


def windows_named(caption):
    """Ids of the mapped (shown) windows with the caption."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(caption)}$"],
                           capture_output=True, text=True)
    return found.stdout.split()


def wait_until(condition, timeout, what):
    # Asked every 0.1 s: a condition here may start xdotool.
    value = wait_for(condition, timeout, every=0.1)
    if not value:
        raise AssertionError(f"timed out waiting for {what}")
    return value


def wait_for_window(run, caption, timeout=60):
    def shown():
        check(run.running(), f"setup.exe ended before a window {caption!r} appeared")
        return windows_named(caption)
    return wait_until(shown, timeout, f"the window {caption!r}")[0]


def press(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
    subprocess.run(["xdotool", "key", key], check=True, timeout=30)


def geometry(window):
    """Position and size of the window's X window (Wine's client area here)."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screenshot(name, window=None):
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name)
    subprocess.run(["import", "-window", window or "root", path], check=True, timeout=60)
    return path


def filled_pixels(png, x, y, width, height):
    """Pixels of the region that are not white: the bar's filled part."""
    raw = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "rgb:-"],
                         capture_output=True, check=True).stdout
    return sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] != b"\xff\xff\xff")


def layout_values(records):
    """The numbers of the five layout records, by tag."""
    values = {}
    for record in records:
        level, _, rest = record.partition(" ")
        tag, _, value = rest.partition("=")
        if level == "INFO:" and tag in LAYOUT_TAGS:
            values[tag] = [int(n) for n in re.findall(r"-?\d+", value)]
    return values


# --- checks ---------------------------------------------------------------

def layout_records_come_first(scratch):
    """The five layout records, in order and in their formats, before any
    record of the sequence; a depot without its data file ends with -200."""
    depot = os.path.join(scratch, "empty")
    os.makedirs(depot)
    shutil.copy(os.path.join(BIN, "setup.exe"), depot)
    run = Run(scratch, depot)
    try:
        check(run.wait() == -200)
    finally:
        run.kill()
    records = run.records()
    tags = [r.partition(" ")[2].partition("=")[0] for r in records]
    start = tags.index("CStartupApp::InitInstance::log location") + 1
    check(tags[start:start + 5] == LAYOUT_TAGS, records)
    layout = records[start:start + 5]
    check(re.fullmatch(r"INFO: Dialog=-?\d+,-?\d+,-?\d+,-?\d+, border=\d+,\d+", layout[0]), layout[0])
    check(layout[1] == "INFO: BITMAP=300,450", layout[1])
    for record in layout[2:]:
        check(re.fullmatch(r"INFO: [A-Za-z ]+=-?\d+,-?\d+,-?\d+,-?\d+", record), record)
    v = layout_values(records)
    top, _, left, _, border_y, border_x = v["Dialog"]
    title_height = v["Title"][1] - v["Title"][0]
    check(v["Final Dialog"] == [top, 300 + 2 * (title_height + border_x) + top, left,
                                450 + 2 * border_y + left], v)
    check(records[-1] == "INFO: CStartupApp::ExitInstance=-200", records)


def successful_run_waits_for_the_launcher(scratch):
    """The dialog shows the picture and a stepping bar while the worker runs,
    closes with OK, and the launcher's exit code becomes the program's."""
    depot = make_depot(scratch, jre={"delay_ms": 3000}, launcher={"exit_code": 7})
    run = Run(scratch, depot, "-wait")
    try:
        window = wait_for_window(run, CAPTION)
        wait_until(lambda: len(layout_values(run.records())) == 5, 30, "the layout records")
        layout = layout_values(run.records())
        title_height = layout["Title"][1] - layout["Title"][0]
        time.sleep(1.0)
        first = screenshot("dialog-running-1.png", window)
        time.sleep(1.0)
        second = screenshot("dialog-running-2.png", window)
        _, _, width, height = geometry(window)
        check((width, height) == (450, 300 + title_height), (width, height, title_height))
        # The picture's top-left corner is the night sky, the bar under it steps.
        bar = (0, 300, width, title_height)
        before, after = filled_pixels(first, *bar), filled_pixels(second, *bar)
        check(0 < before < after, f"the bar did not step: {before} then {after} filled pixels")
        check(filled_pixels(first, 0, 0, 40, 40) == 40 * 40, "no picture in the dialog")
        check(run.wait() == 7)
    finally:
        run.kill()
    check(not windows_named(CAPTION), "the dialog is still on screen")
    records = run.records()
    cmd = [r for r in records if r.startswith("INFO: CStartupApp::InitInstance::cmd=")]
    check(len(cmd) == 1 and "launch.exe" in cmd[0], records)
    check(launcher_result(run.staging()), "the launcher did not run")
    check(records[-1] == "INFO: CStartupApp::ExitInstance=7", records)


def escape_during_the_unpack_cancels_after_it(scratch):
    """Escape while the package unpacks: the dialog stays until the unpack has
    ended, then the sequence reports the cancel and the run ends with -200."""
    delay = 6.0  # each request to the package takes this long
    depot = make_depot(scratch, jre={"delay_ms": int(delay * 1000)})
    calls = os.path.join(depot, "jre", "jre.calls.txt")
    run = Run(scratch, depot, "-wait")
    try:
        window = wait_for_window(run, CAPTION)
        wait_until(lambda: os.path.exists(calls) and " -d " in open(calls).read(), 60, "the unpack")
        unpack_started = time.time()
        time.sleep(0.5)
        press(window, "Escape")
        # Well before the unpack can end, the dialog must still be there.
        time.sleep(max(0.0, unpack_started + delay - 2.5 - time.time()))
        check(time.time() < unpack_started + delay - 1.0, "too slow to look while the package unpacks")
        check(run.running() and windows_named(CAPTION), "the dialog did not wait for the unpack")
        check(CANCEL_RECORD not in run.records(), "the cancel was seen during the unpack")
        check(run.wait() == -200)
    finally:
        run.kill()
    records = run.records()
    check(CANCEL_RECORD in records, records)
    check(not any("InitInstance::cmd" in r for r in records), "the launcher command was logged")
    staging = run.staging()
    check(os.path.exists(os.path.join(staging, "runtime", "release")), "the unpack did not finish")
    check(not os.path.exists(os.path.join(staging, "launcher")), "files were staged after the cancel")


def no_space_box_stands_over_the_dialog(scratch):
    """A package too big for the volume: the box with string 10 and caption
    string 1 stands over the dialog, and only its confirmation ends the run."""
    depot = make_depot(scratch, jre={"size": 9000000000000000000})
    run = Run(scratch, depot, "-wait")
    try:
        box = wait_for_window(run, NOSPACE_CAPTION)
        time.sleep(1.0)
        screenshot("no-space-box.png")
        check(windows_named(CAPTION), "the dialog is gone while its box is open")
        check(run.running(), "the run ended before the box was confirmed")
        check(NOSPACE_RECORD in run.records())
        check(not any("InitInstance=" in r for r in run.records()), "the driver went on under the box")
        press(box, "Return")
        check(run.wait() == -200)
    finally:
        run.kill()
    check(run.records()[-1] == "INFO: CStartupApp::ExitInstance=-200")


def no_space_with_nomessage_ends_by_itself(scratch):
    """With -nomessage no box comes up, the dialog's own included: the run
    records the lack of space and ends with -200 without anyone at the screen."""
    depot = make_depot(scratch, jre={"size": 9000000000000000000, "delay_ms": 1500})
    run = Run(scratch, depot, "-wait", "-nomessage")
    try:
        wait_for_window(run, CAPTION)
        boxes = []
        deadline = time.time() + 60
        while run.running() and time.time() < deadline:
            boxes += windows_named(NOSPACE_CAPTION)
            time.sleep(0.1)
        if boxes:
            screenshot("no-space-nomessage.png")
        check(not boxes, "a box came up although -nomessage was given")
        check(run.wait(timeout=5) == -200)
    finally:
        run.kill()
    records = run.records()
    check(NOSPACE_RECORD in records, records)
    check(records[-1] == "INFO: CStartupApp::ExitInstance=-200", records)


def failed_unpack_shows_its_box(scratch):
    """A package that fails its unpack: the box of a runtime that is missing or
    incomplete (code 2, damaged), or the no-space message (code 4, the disk
    full), comes up over the dialog; only its confirmation ends the run."""
    for code, text in (("2", "Given Java does not exist or imcomplete. "),
                       ("4", "System does not have enough space. ")):
        root = os.path.join(scratch, "code" + code)
        os.makedirs(root)
        depot = make_depot(root, jre={"unpack_exit_code": code})
        run = Run(root, depot, "-wait")
        try:
            box = wait_for_window(run, "Error")
            time.sleep(0.5)
            screenshot(f"failed-unpack-{code}-box.png")
            check(windows_named(CAPTION), "the dialog is gone while its box is open")
            check(run.running(), "the run ended before the box was confirmed")
            press(box, "Return")
            check(run.wait() == -200)
        finally:
            run.kill()
        records = run.records()
        failed = "ERROR: Startup::SRun::Start::Decompress=Decompress JRE failed."
        check(failed in records, records)
        check(records[records.index(failed) + 1] == "INFO: MessageDisplay=" + text, records)
        check(records[-1] == "INFO: CStartupApp::ExitInstance=-200", records)


def escape_during_the_walk_stops_it(scratch):
    """Escape while a large tree is walked: the walk stops at its next entry,
    the sequence reports the cancel at its check after the walk, and the run
    ends with -200 soon after, with nothing unpacked or copied."""
    depot = make_depot(scratch, keys="copy2=tree\n")
    make_tree(os.path.join(depot, "tree"), *WALK_TREE)
    run = Run(scratch, depot, "-wait")
    try:
        window = wait_for_window(run, CAPTION)
        wait_until(lambda: any("Start::Jresize=" in r for r in run.records()), 60, "the size query to end")
        time.sleep(1.0)
        check(not any("Start::size=" in r for r in run.records()), "the walk ended before Escape")
        press(window, "Escape")
        code, seen, last, elapsed = wait_for_end_after_escape(run, WALK_CANCEL_RECORD, 240)
    finally:
        run.kill()
    print(f"after Escape during the walk: the cancel record came after {seen:.2f} s, the last record after "
          f"{last:.2f} s, the run ended after {elapsed:.2f} s")
    check(code == -200, code)
    records = run.records()
    check(WALK_CANCEL_RECORD in records, records[-8:])
    check(not any("Start::size=" in r for r in records), "the sequence went on past the walk")
    check(not os.path.exists(os.path.join(run.staging(), "runtime")), "the package was unpacked")
    check(elapsed < CANCEL_BOUND_S, f"the run took {elapsed:.1f} s to end after Escape")


def escape_during_the_copy_pass_stops_it(scratch):
    """Escape while a large tree is copied: the pass stops at its next pair,
    the sequence reports the cancel at its check after the pass, and the run
    ends with -200 soon after, without a launch."""
    depot = make_depot(scratch, keys="copy2=tree\n")
    make_tree(os.path.join(depot, "tree"), *COPY_TREE)
    run = Run(scratch, depot, "-wait")
    try:
        window = wait_for_window(run, CAPTION)

        def copying():
            staging = run.staging()
            return staging and count_files(os.path.join(staging, "tree")) > 0
        wait_until(copying, 240, "the copy pass to start")
        time.sleep(1.0)
        press(window, "Escape")
        code, seen, last, elapsed = wait_for_end_after_escape(run, COPY_CANCEL_RECORD, 240)
    finally:
        run.kill()
    total = COPY_TREE[0] * COPY_TREE[1]
    copied = count_files(os.path.join(run.staging(), "tree"))
    print(f"after Escape during the copy pass: the cancel record came after {seen:.2f} s, the last record after "
          f"{last:.2f} s, the run ended after {elapsed:.2f} s; {copied} of {total} files were copied")
    check(code == -200, code)
    records = run.records()
    check(COPY_CANCEL_RECORD in records, records[-8:])
    check(not any("InitInstance::cmd" in r for r in records), "the launcher command was logged")
    check(copied < total, "the copy pass ran to its end")
    check(elapsed < CANCEL_BOUND_S, f"the run took {elapsed:.1f} s to end after Escape")


def splash_pixels(width, height):
    """A picture with something to compare in every part: rows of colour that
    change along both axes, as (r, g, b) bytes from the top row down."""
    return bytes(v for y in range(height) for x in range(width)
                 for v in ((x * 7) % 256, (y * 5) % 256, (x // 50 * 40 + y // 60 * 30) % 256))


def write_bmp(path, width, height, rgb):
    """rgb (top row first) as a 24-bit bottom-up BMP."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
            row += bytes((b, g, r))
        rows.append(bytes(row) + bytes(stride - len(row)))
    pixels = b"".join(rows)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0))
        f.write(pixels)


def branded_dialog_shows_its_picture_and_captions(scratch):
    """setup.exe branded with a new picture and captions outside any one code
    page: the dialog shows the picture pixel for pixel under the new caption,
    and the no-space box carries the new box caption."""
    setupbrand = os.environ.get("BOOT_SETUPBRAND", "")
    assert os.access(setupbrand, os.X_OK), f"no setupbrand at {setupbrand!r} (BOOT_SETUPBRAND)"
    caption, box_caption = "Zażółć Setup", "Zażółć — Quill"
    picture = splash_pixels(450, 300)
    splash = os.path.join(scratch, "splash.bmp")
    write_bmp(splash, 450, 300, picture)
    branded = os.path.join(scratch, "branded.exe")
    subprocess.run([setupbrand, "--splash", splash, "--caption", caption, "--box-caption", box_caption,
                    os.path.join(BIN, "setup.exe"), branded], check=True, timeout=60)
    depot = make_depot(scratch, jre={"size": 9000000000000000000, "delay_ms": 3000}, program=branded)
    run = Run(scratch, depot, "-wait")
    try:
        window = wait_for_window(run, caption)
        assert not windows_named(CAPTION), "a window with the unbranded caption"
        time.sleep(0.5)
        shot = screenshot("branded-dialog.png", window)
        raw = subprocess.run(["convert", shot, "-crop", "450x300+0+0", "+repage", "rgb:-"], capture_output=True,
                             check=True).stdout
        assert len(raw) == len(picture), (len(raw), len(picture))
        differing = sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] != picture[i:i + 3])
        assert differing == 0, f"{differing} of {450 * 300} pixels differ from the picture given"
        box = wait_for_window(run, box_caption)
        press(box, "Return")
        assert run.wait() == -200
    finally:
        run.kill()


def help_box_shows_the_options(scratch):
    """setup.exe /?: a box with the options under the box caption, no dialog;
    confirming it ends the run with 0 (that nothing is staged, the end-to-end
    test shows)."""
    depot = make_depot(scratch)
    run = Run(scratch, depot, "/?", templocation=False)
    try:
        box = wait_for_window(run, NOSPACE_CAPTION)
        time.sleep(0.5)
        screenshot("help-box.png")
        assert not windows_named(CAPTION), "the dialog came up for /?"
        press(box, "Return")
        assert run.wait() == 0
    finally:
        run.kill()
    records = run.records()
    assert any(r.startswith("INFO: CStartupApp::InitInstance::help=setup [options]") for r in records), records
    assert records[-1] == "INFO: CStartupApp::ExitInstance=0", records


CHECKS = {f.__name__: f for f in (layout_records_come_first, successful_run_waits_for_the_launcher,
                                  escape_during_the_unpack_cancels_after_it, no_space_box_stands_over_the_dialog,
                                  escape_during_the_walk_stops_it, escape_during_the_copy_pass_stops_it,
                                  no_space_with_nomessage_ends_by_itself, failed_unpack_shows_its_box,
                                  branded_dialog_shows_its_picture_and_captions, help_box_shows_the_options)}


def main():
    if not os.environ.get("DISPLAY") or not shutil.which("xdotool") or not shutil.which("import"):
        print("skipped: needs DISPLAY, xdotool and ImageMagick")
        return 77
    case = CHECKS[sys.argv[5]]
    scratch = tempfile.mkdtemp(prefix="dialoggui_")
    try:
        case(scratch)
    except AssertionError as failure:
        print(f"FAILED {case.__name__}: {failure}")
        print(f"(files kept in {scratch})")
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print("ok:", case.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
