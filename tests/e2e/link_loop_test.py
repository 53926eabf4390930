#!/usr/bin/env python3
"""Folder links in a staged tree: the real setup.exe (quiet) against a depot
whose tree holds Linux symbolic links, which Wine shows as plain folders. A
link back to a folder the walk stands in is not entered again; a link to
another place is followed. The run must end promptly, stage the real files
and exit with the launcher's code.

usage: link_loop_test.py <wine loader> <bin dir> <guirun.exe>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check  # noqa: E402
from runs import records, windows_path, write  # noqa: E402
from trees import files_under  # noqa: E402

WINE, BIN, GUIRUN = sys.argv[1:4]
LIMIT_S = 120  # the walk used to go round until killed; a working one takes seconds


def main():
    scratch = tempfile.mkdtemp(prefix="linkloop_")
    try:
        depot = os.path.join(scratch, "depot")
        os.makedirs(depot)
        shutil.copy(os.path.join(BIN, "setup.exe"), depot)
        write(os.path.join(depot, "setup.dat"), "[default]\ninifile=Teldar.ini\n")
        write(os.path.join(depot, "Teldar.ini"),
              "[default]\njre=jre/jre.exe\njretarget=runtime\nlaunch=launcher/launch.exe\n"
              "copy1=launcher\ncopy2=tree\n")
        os.makedirs(os.path.join(depot, "jre"))
        shutil.copy(os.path.join(BIN, "jrestub.exe"), os.path.join(depot, "jre", "jre.exe"))
        os.makedirs(os.path.join(depot, "launcher"))
        shutil.copy(os.path.join(BIN, "launcherstub.exe"), os.path.join(depot, "launcher", "launch.exe"))
        write(os.path.join(depot, "launcher", "launch.stub.ini"), "[stub]\nexit_code=7\n")

        tree = os.path.join(depot, "tree")
        expected = {"top.txt": "top", "a/inner.txt": "inner", "a/b/deep.txt": "deep", "a/ext/other.txt": "other"}
        for relative, content in expected.items():
            if not relative.startswith("a/ext/"):
                write(os.path.join(tree, relative), content)
        write(os.path.join(depot, "elsewhere", "other.txt"), "other")
        os.symlink(".", os.path.join(tree, "a", "self"))        # the folder itself
        os.symlink("..", os.path.join(tree, "a", "up"))         # its parent, the tree's root
        os.symlink("../../a", os.path.join(tree, "a", "b", "back"))  # two levels up, by name
        os.symlink("../../elsewhere", os.path.join(tree, "a", "ext"))  # another place: followed

        temp = os.path.join(scratch, "temp")
        os.makedirs(temp)
        log = os.path.join(scratch, "run.log")
        code_file = os.path.join(scratch, "exit.txt")
        command = (f'"{windows_path(os.path.join(depot, "setup.exe"))}" -quiet -wait -nomessage '
                   f'-templocation "{windows_path(temp)}" -applogloc "{windows_path(log)}"')
        start = time.time()
        process = subprocess.Popen([WINE, GUIRUN, windows_path(code_file)], env=dict(os.environ, GUIRUN_CMD=command),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            process.wait(timeout=LIMIT_S)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            print(f"FAILED: the run was still going after {LIMIT_S} s (files kept in {scratch})")
            scratch = None
            return 1
        elapsed = time.time() - start
        with open(code_file) as f:
            code = int(f.read())
        staging = [d for d in os.listdir(temp) if d.startswith("_setup")]
        check(len(staging) == 1, staging)
        staged = files_under(os.path.join(temp, staging[0], "tree"))
        warned = sorted(r.partition("=")[2] for r in records(log)
                        if r.startswith("WARNING: CCopyFiles::WalkEntry::folder already on the walk path"))
        wtree = windows_path(tree)
        want_warned = sorted(wtree + p for p in ("\\a\\self", "\\a\\up", "\\a\\b\\back"))
        problems = []
        if code != 7:
            problems.append(f"exit code {code}, not the launcher's 7")
        if staged != {k.replace("/", os.sep): v.encode() for k, v in expected.items()}:
            problems.append(f"staged {sorted(staged)}")
        if warned != want_warned:
            problems.append(f"warnings for {warned}")
        print(f"link loop run took {elapsed:.2f} s")
        if problems:
            print("FAILED: " + "; ".join(problems) + f" (files kept in {scratch})")
            scratch = None
            return 1
        print("ok")
        return 0
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
