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
  nothing written there, and the run goes on;
- the copy pass: a link at a copy target's own name is replaced, never written
  through; a link met by the walk where a copied tree goes ends the run with
  -200; a later copy entry still replaces an earlier one's file, and a copied
  file an unpacked one; a tree of 2,001 files in nested folders staged byte for
  byte, attributes and times kept.

usage: held_staging_test.py <wine loader> <bin dir> <guirun.exe>
"""
import filecmp
import os
import shutil
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from trees import write_large_tree  # noqa: E402
from runs import (LIMIT_S, finish, fnv, launcher_result, read_pairs, records, run_cases,  # noqa: E402
                  wait_for, windows_path, write)

WINE, BIN, GUIRUN = sys.argv[1:4]
LAUNCHER_CODE = 7
SHARING_VIOLATION = 32
ACCESS_DENIED = 5


class Case:
    """A depot and a temp folder of its own under the scratch folder."""

    def __init__(self, scratch, name, jre_settings="", launcher_settings="", copies=""):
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
              "[default]\njre=jre/jre.exe\njretarget=runtime\nlaunch=launcher/launch.exe\ncopy1=launcher\n" + copies)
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


def link_at_copy_target(scratch):
    # The size query sleeps: time to plant a folder and, in it, a link at the
    # name a copy will take.
    case = Case(scratch, "link_target", jre_settings="delay_ms=1500\n",
                copies="copy2=data.txt\ncopytarget2=data/x.txt\n")
    write(os.path.join(case.depot, "data.txt"), "the depot's\n")
    victim = os.path.join(case.root, "victim.txt")
    write(victim, "not to be written\n")
    process, code_file = case.start()
    staging = wait_for(case.staging)
    if staging:
        os.makedirs(os.path.join(staging, "data"))
        os.symlink(victim, os.path.join(staging, "data", "x.txt"))
    code = finish(process, code_file)
    problems = []
    with open(victim) as f:
        if f.read() != "not to be written\n":
            problems.append("the copy was written through the link at its name")
    staged = os.path.join(staging or "", "data", "x.txt")
    if not staging or os.path.islink(staged) or not filecmp.cmp(staged, os.path.join(case.depot, "data.txt"), False):
        problems.append("the link at the copy's name was not replaced by the copy")
    if code != LAUNCHER_CODE:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_CODE}")
    return problems


def link_met_by_the_walk(scratch):
    # A tree of folders only: with its folders left out, nothing of it would
    # be copied and the run would seem to succeed.
    case = Case(scratch, "link_walk", jre_settings="delay_ms=1500\n", copies="copy2=tree\n")
    write(os.path.join(case.depot, "tree", "sub", "f.txt"), "f\n")
    outside = os.path.join(case.root, "outside")
    os.makedirs(outside)
    process, code_file = case.start()
    staging = wait_for(case.staging)
    if staging:
        os.symlink(outside, os.path.join(staging, "tree"))
    code = finish(process, code_file)
    problems = []
    if code != -200:
        problems.append(f"exit code {code}, not -200")
    want = f"ERROR: CCopyFiles::WalkEntry::link or junction in the way={windows_path(staging or '')}\\tree"
    if want not in records(case.log):
        problems.append(f"no record {want!r}")
    if os.listdir(outside):
        problems.append(f"written through the link: {os.listdir(outside)}")
    return problems


def later_copies_replace(scratch):
    case = Case(scratch, "replace", copies="copy2=a.txt\ncopytarget2=same.txt\ncopy3=b.txt\ncopytarget3=same.txt\n"
                                           "copy4=release.txt\ncopytarget4=runtime/release\n")
    for name in ("a.txt", "b.txt", "release.txt"):
        write(os.path.join(case.depot, name), f"{name}\n")
    os.chmod(os.path.join(case.depot, "a.txt"), stat.S_IRUSR)  # a read-only copy is replaced too
    process, code_file = case.start()
    code = finish(process, code_file)
    problems = []
    staging = case.staging() or ""
    for target, source in (("same.txt", "b.txt"), (os.path.join("runtime", "release"), "release.txt")):
        staged = os.path.join(staging, target)
        if not os.path.isfile(staged) or not filecmp.cmp(staged, os.path.join(case.depot, source), False):
            problems.append(f"{target} is not the depot's {source}")
    leftovers = [n for n in os.listdir(staging) if n.endswith(".tmp")] if staging else []
    if leftovers:
        problems.append(f"spare copies left behind: {leftovers}")
    if code != LAUNCHER_CODE:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_CODE}")
    return problems


def large_tree_byte_exact(scratch):
    # 2,000 files of 8 KiB in 20 folders (each nested two deep below its
    # group) and one larger file, as the benchmark's tree.
    case = Case(scratch, "large_tree", copies="copy2=tree\ncopytarget2=staged/tree\n")
    tree = os.path.join(case.depot, "tree")
    write_large_tree(tree)
    old = os.path.join(tree, "group0", "dir000", "file00000.dat")
    os.utime(old, (1_000_000_000, 1_000_000_000))
    process, code_file = case.start()
    code = finish(process, code_file)
    problems = []
    staged = os.path.join(case.staging() or "", "staged", "tree")
    if code != LAUNCHER_CODE:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_CODE}")
    if not os.path.isdir(staged):
        return problems + ["the tree was not staged"]
    differ = []

    def compare(left, right):
        result = filecmp.dircmp(left, right)
        differ.extend(result.left_only + result.right_only + result.funny_files)
        _, mismatch, errors = filecmp.cmpfiles(left, right, result.common_files, shallow=False)
        differ.extend(mismatch + errors)
        for sub in result.common_dirs:
            compare(os.path.join(left, sub), os.path.join(right, sub))

    compare(tree, staged)
    if differ:
        problems.append(f"the staged tree differs: {differ[:5]}")
    count = sum(len(files) for _, _, files in os.walk(staged))
    if count != 2001:
        problems.append(f"{count} files staged, not 2001")
    copied = os.path.join(staged, "group0", "dir000", "file00000.dat")
    if os.path.exists(copied) and int(os.stat(copied).st_mtime) != 1_000_000_000:
        problems.append(f"the time of last writing was not kept: {os.stat(copied).st_mtime}")
    return problems


def main():
    return run_cases("heldstaging_", [(case.__name__, case) for case in (
        rename_during_unpack, rename_once_launched, replace_launcher, link_at_unpack_folder,
        log_not_written_through_links, link_at_copy_target, link_met_by_the_walk, later_copies_replace,
        large_tree_byte_exact)])


if __name__ == "__main__":
    sys.exit(main())
