#!/usr/bin/env python3
"""Where the log lands: the real setup.exe (quiet, -wait) against a small depot,
with its log in places that Linux links and a second Wine drive letter make
hard. Wine runs programs elevated, so the run checks each level of the log's
folder as an elevated run does.

- a folder that a second drive letter also names: the log is written through
  either name;
- a link at the profile's AppData\\Local\\Vorn: nothing is made where it points
  (and without the link the log lands in the profile, so the profile is used);
- the log folder swapped on the Linux side for a link between two records:
  nothing goes to where the link points (Windows would refuse the swap: the
  folder is held without delete sharing);
- a log file or a log folder that is a dangling link: nothing is made.

Every run ends with the launcher's exit code: the log never stops a run.

usage: log_place_test.py <wine loader> <bin dir> <guirun.exe>
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from runs import finish, records, run_cases, wait_for, windows_path, write  # noqa: E402

WINE, BIN, GUIRUN = sys.argv[1:4]
LAUNCHER_CODE = 7


def header(log):
    if not os.path.isfile(log):
        return ""
    with open(log, encoding="latin-1") as f:
        return "".join(line for line in f if line.startswith(("path= ", "logfile= ")))


def everything_under(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, ds, ns in os.walk(folder) for n in ds + ns)


class Depot:
    """A depot and a temp folder of its own under the scratch folder."""

    def __init__(self, scratch, name, jre_settings=""):
        self.root = os.path.join(scratch, name)
        self.depot = os.path.join(self.root, "depot")
        self.temp = os.path.join(self.root, "temp")
        os.makedirs(self.temp)
        os.makedirs(os.path.join(self.depot, "jre"))
        os.makedirs(os.path.join(self.depot, "launcher"))
        shutil.copy(os.path.join(BIN, "setup.exe"), self.depot)
        write(os.path.join(self.depot, "setup.dat"), "[default]\ninifile=Teldar.ini\n")
        write(os.path.join(self.depot, "Teldar.ini"),
              "[default]\njre=jre/jre.exe\njretarget=runtime\nlaunch=launcher/launch.exe\ncopy1=launcher\n")
        shutil.copy(os.path.join(BIN, "jrestub.exe"), os.path.join(self.depot, "jre", "jre.exe"))
        write(os.path.join(self.depot, "jre", "jre.stub.ini"), "[stub]\n" + jre_settings)
        shutil.copy(os.path.join(BIN, "launcherstub.exe"), os.path.join(self.depot, "launcher", "launch.exe"))
        write(os.path.join(self.depot, "launcher", "launch.stub.ini"), f"[stub]\nexit_code={LAUNCHER_CODE}\n")
        self.runs = 0

    def start(self, log=None, profile=None):
        """log: the -applogloc value as Windows reads it (none: the default log)."""
        self.runs += 1
        code_file = os.path.join(self.root, f"exit{self.runs}.txt")
        command = (f'"{windows_path(os.path.join(self.depot, "setup.exe"))}" -quiet -wait -nomessage '
                   f'-templocation "{windows_path(self.temp)}"' + (f' -applogloc "{log}"' if log else ""))
        env = dict(os.environ, GUIRUN_CMD=command)
        if profile:
            env["GUIRUN_USERPROFILE"] = windows_path(profile)
        process = subprocess.Popen([WINE, GUIRUN, windows_path(code_file)], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, code_file

    def run(self, log=None, profile=None):
        return finish(*self.start(log, profile))


def exit_code(problems, what, code):
    if code != LAUNCHER_CODE:
        problems.append(f"{what}: exit code {code}, not the launcher's {LAUNCHER_CODE}")


def second_drive_letter(scratch):
    depot = Depot(scratch, "second_letter")
    share = os.path.join(depot.root, "share")
    os.makedirs(os.path.join(share, "logs"))
    dosdevices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
    letter = None
    for candidate in "yxwvutsrqpo":
        try:
            os.symlink(share, os.path.join(dosdevices, candidate + ":"))
            letter = candidate.upper()
            break
        except FileExistsError:
            continue
    if letter is None:
        return ["no free drive letter for the share"]
    problems = []
    try:
        # Through the letter; then through Z:, into a folder made below the
        # one the letter names.
        for given, on_disk in ((f"{letter}:\\logs\\by-letter.log", os.path.join(share, "logs", "by-letter.log")),
                               (windows_path(os.path.join(share, "logs", "new", "by-z.log")),
                                os.path.join(share, "logs", "new", "by-z.log"))):
            code = depot.run(given)
            exit_code(problems, given, code)
            if f"logfile= {given}" not in header(on_disk):
                problems.append(f"{given}: no header in {on_disk}")
            if not any(r.startswith("INFO: Startup::SRun::Start::setup_loc=") for r in records(on_disk)):
                problems.append(f"{given}: no records of the run in {on_disk}")
    finally:
        os.unlink(os.path.join(dosdevices, letter.lower() + ":"))
    return problems


def mounted_folder(scratch):
    """A log folder that is a file system of its own (a volume mounted in a folder)."""
    depot = Depot(scratch, "mounted")
    mounted = os.path.join(depot.root, "mounted")
    os.makedirs(mounted)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mounted], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("mounted_folder: no mount here (not root): not tried")
        return []
    problems = []
    try:
        for on_disk in (os.path.join(mounted, "in-the-mount.log"), os.path.join(mounted, "new", "below-it.log")):
            given = windows_path(on_disk)
            exit_code(problems, given, depot.run(given))
            if not any(r.startswith("INFO: Startup::SRun::Start::setup_loc=") for r in records(on_disk)):
                problems.append(f"{given}: no records of the run")
    finally:
        subprocess.run(["umount", mounted])
    return problems


def link_in_the_profile(scratch):
    depot = Depot(scratch, "profile_link")
    problems = []
    # Without a link the log lands in the profile the run was given.
    plain = os.path.join(depot.root, "plain-profile")
    os.makedirs(plain)
    exit_code(problems, "plain profile", depot.run(profile=plain))
    folder = os.path.join(plain, "AppData", "Local", "Vorn", "VornTeldar")
    logs = [n for n in os.listdir(folder) if n.endswith(".log")] if os.path.isdir(folder) else []
    if len(logs) != 1 or not records(os.path.join(folder, logs[0])):
        problems.append(f"the default log is not in the profile given: {everything_under(plain)}")
    # A link at AppData\Local\Vorn: the elevated run makes nothing there.
    profile = os.path.join(depot.root, "profile")
    outside = os.path.join(depot.root, "outside")
    os.makedirs(os.path.join(profile, "AppData", "Local"))
    os.makedirs(outside)
    os.symlink(outside, os.path.join(profile, "AppData", "Local", "Vorn"))
    exit_code(problems, "linked profile", depot.run(profile=profile))
    if os.listdir(outside):
        problems.append(f"made where the link points: {everything_under(outside)}")
    return problems


def swapped_between_records(scratch):
    # The size query sleeps: time to swap the folder between two records.
    depot = Depot(scratch, "swapped", jre_settings="delay_ms=3000\n")
    logs = os.path.join(depot.root, "logs")
    log = os.path.join(logs, "run.log")
    moved = os.path.join(depot.root, "moved")
    outside = os.path.join(depot.root, "outside")
    os.makedirs(outside)
    process, code_file = depot.start(windows_path(log))
    started = wait_for(lambda: any("Startup::SRun::Start::setup_loc=" in r for r in records(log)))
    problems = []
    before = len(records(log))
    if started:
        os.rename(logs, moved)
        os.symlink(outside, logs)
    exit_code(problems, "swapped folder", finish(process, code_file))
    if not started:
        problems.append("the run wrote no records to swap between")
    if os.listdir(outside):
        problems.append(f"written where the link points: {everything_under(outside)}")
    # Wine cannot tell the file of a folder moved away on the Linux side (which
    # no sharing stops): the later records are dropped, as an unchecked file's.
    kept = records(os.path.join(moved, "run.log"))
    if len(kept) < before:
        problems.append(f"the folder held lost records: {before} before the swap, {len(kept)} after the run")
    return problems


def dangling_links(scratch):
    depot = Depot(scratch, "dangling")
    problems = []
    missing_file = os.path.join(depot.root, "missing.log")
    os.symlink(missing_file, os.path.join(depot.root, "dangling.log"))
    exit_code(problems, "dangling log file", depot.run(windows_path(os.path.join(depot.root, "dangling.log"))))
    missing_folder = os.path.join(depot.root, "missing-folder")
    os.symlink(missing_folder, os.path.join(depot.root, "logs"))
    exit_code(problems, "dangling log folder", depot.run(windows_path(os.path.join(depot.root, "logs", "run.log"))))
    for made in (missing_file, missing_folder):
        if os.path.lexists(made):
            problems.append(f"a dangling link's target was made: {made}")
    return problems


def main():
    return run_cases("logplace_", [(case.__name__, case) for case in (
        second_drive_letter, mounted_folder, link_in_the_profile, swapped_between_records, dangling_links)])


if __name__ == "__main__":
    sys.exit(main())
