#!/usr/bin/env python3
"""The held staging folder, against a hostile program of the same user: the
real setup.exe (quiet, -wait) runs against a small depot while racer.exe (or
this script) attacks what it stages. Each case must end as a sound run does:
the attack fails, or the run refuses with -200 and writes nothing elsewhere.

- rename during the unpack (the package sleeps before it writes): a sharing
  violation, and the launcher's exit code;
- rename once the launcher runs: it works (the launcher's clean-up needs it);
- overwrite and replace the staged launcher once it is held: both fail, and
  the launcher that ran reports its own hash;
- a link planted at the unpack folder: -200, the ERROR record, nothing
  written through it;
- a log file with a second name, and a log folder reached through a link:
  nothing written there, and the run goes on.

usage: held_staging_test.py <wine loader> <bin dir> <guirun.exe>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from runs import launcher_result, read_pairs, records, windows_path, write  # noqa: E402

WINE, BIN, GUIRUN = sys.argv[1:4]
LIMIT_S = 120
LAUNCHER_CODE = 7
SHARING_VIOLATION = 32
ACCESS_DENIED = 5


def fnv(path):
    value = 14695981039346656037
    with open(path, "rb") as f:
        for byte in f.read():
            value = ((value ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


class Case:
    """A depot and a temp folder of its own under the scratch folder."""

    def __init__(self, scratch, name, jre_settings="", launcher_settings=""):
        self.root = os.path.join(scratch, name)
        self.depot = os.path.join(self.root, "depot")
        self.temp = os.path.join(self.root, "temp")
        self.log = os.path.join(self.root, "run.log")
        os.makedirs(self.temp)
        os.makedirs(os.path.join(self.depot, "jre"))
        os.makedirs(os.path.join(self.depot, "launcher"))
        shutil.copy(os.path.join(BIN, "setup.exe"), self.depot)
        write(os.path.join(self.depot, "setup.dat"), "[default]\ninifile=Teldar.ini\n")
        write(os.path.join(self.depot, "Teldar.ini"),
              "[default]\njre=jre/jre.exe\njretarget=runtime\nlaunch=launcher/launch.exe\ncopy1=launcher\n")
        shutil.copy(os.path.join(BIN, "jrestub.exe"), os.path.join(self.depot, "jre", "jre.exe"))
        write(os.path.join(self.depot, "jre", "jre.stub.ini"), "[stub]\n" + jre_settings)
        self.genuine = os.path.join(self.depot, "launcher", "launch.exe")
        shutil.copy(os.path.join(BIN, "launcherstub.exe"), self.genuine)
        write(os.path.join(self.depot, "launcher", "launch.stub.ini"),
              f"[stub]\nexit_code={LAUNCHER_CODE}\nself_hash=1\n" + launcher_settings)

    def start(self, log=None):
        code_file = os.path.join(self.root, "exit.txt")
        command = (f'"{windows_path(os.path.join(self.depot, "setup.exe"))}" -quiet -wait -nomessage '
                   f'-templocation "{windows_path(self.temp)}" -applogloc "{windows_path(log or self.log)}"')
        process = subprocess.Popen([WINE, GUIRUN, windows_path(code_file)], env=dict(os.environ, GUIRUN_CMD=command),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, code_file

    def staging(self):
        found = [d for d in os.listdir(self.temp) if d.startswith("_setup") and not d.endswith(".moved")]
        return os.path.join(self.temp, found[0]) if len(found) == 1 else None

    def racer(self, *args):
        return subprocess.Popen([WINE, os.path.join(BIN, "racer.exe")] + list(args), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def finish(process, code_file):
    try:
        process.wait(timeout=LIMIT_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None
    with open(code_file) as f:
        return int(f.read())


def wait_for(predicate, limit=LIMIT_S):
    end = time.time() + limit
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.01)
    return None


def rename_during_unpack(scratch):
    case = Case(scratch, "rename_unpack", jre_settings="unpack_delay_ms=3000\n")
    report = os.path.join(case.root, "racer.txt")
    racer = case.racer("rename", windows_path(case.temp), windows_path(os.path.join(case.depot, "jre", "jre.calls.txt")),
                       " -d ", windows_path(report))
    process, code_file = case.start()
    code = finish(process, code_file)
    racer.wait(timeout=LIMIT_S)
    problems = []
    got = read_pairs(report)
    print(f"  racer during the unpack: {got}")
    if got.get("error") != str(SHARING_VIOLATION):
        problems.append(f"the rename during the unpack gave {got}")
    elif int(got.get("ms", "99999")) >= 3000:
        problems.append(f"the rename came {got['ms']} ms after the unpack began, not while the package slept")
    if code != LAUNCHER_CODE:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_CODE}")
    staging = case.staging()
    if not staging or not os.path.isfile(os.path.join(staging, "runtime", "release")):
        problems.append("the runtime is not in the staging folder")
    return problems


def rename_once_launched(scratch):
    release = os.path.join(scratch, "rename_launched.release")
    case = Case(scratch, "rename_launched", launcher_settings=f"wait_file={windows_path(release)}\n")
    process, code_file = case.start()
    # Once the launcher has reported, the folder is the launcher's to clean up.
    staging = wait_for(lambda: case.staging() if case.staging() and os.path.exists(
        os.path.join(case.staging(), "launcher", "launch.result.txt")) else None)
    problems = []
    if not staging:
        problems.append("the launcher never reported")
    else:
        go = os.path.join(case.root, "go.txt")
        write(go, "go")
        report = os.path.join(case.root, "racer.txt")
        # The driver lets go right after the launcher was created, which the
        # launcher's report may precede by a moment.
        for _ in range(20):
            case.racer("rename", windows_path(case.temp), windows_path(go), "go", windows_path(report)).wait(LIMIT_S)
            got = read_pairs(report)
            if got.get("error") != str(SHARING_VIOLATION):
                break
            time.sleep(0.1)
        if got.get("error") != "0":
            problems.append(f"the rename once the launcher ran gave {got}")
        else:
            # The racer made a folder of its own under the old name: the
            # launcher, still running, finds its settings where they went.
            os.rmdir(staging)
            os.rename(staging + ".moved", staging)
    write(release, "go")
    code = finish(process, code_file)
    if code != LAUNCHER_CODE:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_CODE}")
    return problems


def replace_launcher(scratch):
    case = Case(scratch, "replace_launcher")
    planted = os.path.join(case.root, "planted.exe")
    with open(os.path.join(BIN, "launcherstub.exe"), "rb") as f:
        content = f.read()
    with open(planted, "wb") as f:
        f.write(content + b"planted")  # runs as the stand-in does, with another hash
    report = os.path.join(case.root, "racer.txt")
    racer = case.racer("launcher", windows_path(case.temp), "launcher\\launch.exe", windows_path(case.genuine),
                       windows_path(planted), windows_path(case.log), "outputparam=", windows_path(report))
    process, code_file = case.start()
    code = finish(process, code_file)
    racer.wait(timeout=LIMIT_S)
    problems = []
    got = read_pairs(report)
    print(f"  racer against the held launcher: {got}")
    for key in ("overwrite_error", "replace_error"):
        if got.get(key) in (None, "0", "timeout"):
            problems.append(f"{key}: {got}")
    staging = case.staging()
    result = launcher_result(staging) if staging else {}
    if result.get("self.fnv") != fnv(case.genuine):
        problems.append(f"the launcher that ran reports {result.get('self.fnv')}, not {fnv(case.genuine)}")
    if code != LAUNCHER_CODE:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_CODE}")
    return problems


def link_at_unpack_folder(scratch):
    # The size query sleeps: time to plant the link once the folder is there.
    case = Case(scratch, "link_unpack", jre_settings="delay_ms=1500\n")
    outside = os.path.join(case.root, "outside")
    os.makedirs(outside)
    process, code_file = case.start()
    staging = wait_for(case.staging)
    planted = False
    if staging:
        os.symlink(outside, os.path.join(staging, "runtime"))
        planted = True
    code = finish(process, code_file)
    problems = []
    if not planted:
        problems.append("no staging folder appeared")
    if code != -200:
        problems.append(f"exit code {code}, not -200")
    want = f"ERROR: Startup::SRun::Decompress::link or junction in the way={windows_path(staging or '')}\\runtime"
    if want not in records(case.log):
        problems.append(f"no record {want!r}")
    if os.listdir(outside):
        problems.append(f"written through the link: {os.listdir(outside)}")
    return problems


def log_not_written_through_links(scratch):
    problems = []
    # A second name of the log file.
    case = Case(scratch, "log_hard_link")
    write(case.log, "before\n")
    os.link(case.log, os.path.join(case.root, "other-name.txt"))
    process, code_file = case.start()
    code = finish(process, code_file)
    with open(case.log) as f:
        if f.read() != "before\n":
            problems.append("the log with a second name was written")
    if code != LAUNCHER_CODE:
        problems.append(f"hard-linked log: exit code {code}, not {LAUNCHER_CODE}")
    # A log folder that leads elsewhere.
    case = Case(scratch, "log_folder_link")
    real = os.path.join(case.root, "real")
    os.makedirs(real)
    os.symlink(real, os.path.join(case.root, "logs"))
    process, code_file = case.start(log=os.path.join(case.root, "logs", "run.log"))
    code = finish(process, code_file)
    if os.listdir(real):
        problems.append(f"written through the folder link: {os.listdir(real)}")
    if code != LAUNCHER_CODE:
        problems.append(f"linked log folder: exit code {code}, not {LAUNCHER_CODE}")
    return problems


def main():
    scratch = tempfile.mkdtemp(prefix="heldstaging_")
    failed = False
    try:
        for case in (rename_during_unpack, rename_once_launched, replace_launcher, link_at_unpack_folder,
                     log_not_written_through_links):
            start = time.time()
            problems = case(scratch)
            print(f"{case.__name__}: {'ok' if not problems else 'FAILED: ' + '; '.join(problems)}"
                  f" ({time.time() - start:.1f} s)")
            failed = failed or bool(problems)
        if failed:
            print(f"files kept in {scratch}")
            scratch = None
        return 1 if failed else 0
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
