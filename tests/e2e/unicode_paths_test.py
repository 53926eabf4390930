#!/usr/bin/env python3
"""Names outside the ANSI code page, end to end: the real setup.exe (quiet),
started by the Wine loader itself, so that its command line holds exactly the
characters given here (a narrow runner would have converted them already).

- setup.exe in a folder named with a letter outside the code page, beside a
  decoy folder of the look-alike name that best fit would make of it, holding
  a depot of its own: the decoy is never read or run, and the run succeeds
  from its own folder;
- -templocation and -applogloc under names outside the code page: the staging
  folder and the log are exactly there, and nothing lands at the look-alikes;
- a copied tree of Cyrillic, CJK, Greek and Latin-extended names, with a pair
  that best fit would merge (Ω.txt and O.txt): every file staged byte-exact;
- a passed-on argument with CJK text reaches the launcher unchanged;
- the program at a path of 300 characters: the run ends cleanly (its error
  record holds the real folder) and no record holds anything from beyond it.

usage: unicode_paths_test.py <wine loader> <bin dir>
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check  # noqa: E402
from runs import launcher_result, records, run_cases, windows_path, write  # noqa: E402
from trees import files_under  # noqa: E402

WINE, BIN = sys.argv[1:3]
LIMIT_S = 120


def make_depot(depot, exit_code, tree=None):
    """A depot of setup.exe, the stand-in package and launcher; with a tree, copy2 stages it."""
    os.makedirs(depot)
    shutil.copy(os.path.join(BIN, "setup.exe"), depot)
    write(os.path.join(depot, "setup.dat"), "[default]\ninifile=Teldar.ini\n")
    copies = "copy1=launcher\n" + ("copy2=tree\n" if tree else "")
    write(os.path.join(depot, "Teldar.ini"),
          "[default]\njre=jre/jre.exe\njretarget=runtime\nlaunch=launcher/launch.exe\n" + copies)
    os.makedirs(os.path.join(depot, "jre"))
    shutil.copy(os.path.join(BIN, "jrestub.exe"), os.path.join(depot, "jre", "jre.exe"))
    os.makedirs(os.path.join(depot, "launcher"))
    shutil.copy(os.path.join(BIN, "launcherstub.exe"), os.path.join(depot, "launcher", "launch.exe"))
    write(os.path.join(depot, "launcher", "launch.stub.ini"), f"[stub]\nexit_code={exit_code}\n")
    for relative, content in (tree or {}).items():
        write(os.path.join(depot, "tree", relative), content)


def run(setup, *args):
    """Runs setup.exe through the loader; the low 8 bits of its exit code."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
    process = subprocess.run([WINE, windows_path(setup), *args], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT_S)
    return process.returncode


def localised_run(scratch):
    problems = []
    downloads = os.path.join(scratch, "Downloads")
    tree = {
        "plain.txt": b"plain",
        "\u0434.txt": "д, Cyrillic".encode(),
        "\u0101.txt": "ā, Latin-extended".encode(),
        "a.txt": b"the look-alike of a-macron",
        "\u03a9.txt": "Ω, Greek".encode(),
        "O.txt": b"the look-alike of Omega",
        "\u65e5\u672c.txt": "日本, CJK".encode(),
        "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1/\u017e\u00fd\u0142\u0165.txt": b"in a Greek folder",
        "\u0421\u043b\u043e\u0432\u043e/\u6587\u5b57/\u0151.bin": bytes(range(256)),
    }
    depot = os.path.join(downloads, "Produkt-\u0101")
    decoy = os.path.join(downloads, "Produkt-a")
    make_depot(depot, 7, tree)
    make_depot(decoy, 9)
    temp_parent = os.path.join(scratch, "Rados\u0142aw")
    temp = os.path.join(temp_parent, "tmp")
    log = os.path.join(scratch, "\u0141ogs", "run.log")
    passed = ["--title=\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", "\u5024 \u0422\u0435\u043a\u0441\u0442"]

    code = run(os.path.join(depot, "setup.exe"), "-quiet", "-wait", "-nomessage", "-templocation",
               windows_path(temp), "-applogloc", windows_path(log), *passed)
    if code != 7:
        problems.append(f"exit code {code}, not the launcher's 7")
    for name in ("jre/jre.calls.txt", "launcher/launch.calls.txt"):
        if os.path.exists(os.path.join(decoy, name)):
            problems.append(f"the decoy depot was used: {name} exists")
    for look_alike in (os.path.join(scratch, "Radoslaw"), os.path.join(scratch, "Logs")):
        if os.path.exists(look_alike):
            problems.append(f"{os.path.basename(look_alike)} was made")
    if not os.path.exists(log):
        problems.append("no log at \u0141ogs\\run.log")
        return problems
    lines = records(log, "utf-8")
    staging = [d for d in os.listdir(temp)] if os.path.isdir(temp) else []
    if len(staging) != 1 or not staging[0].startswith("_setup"):
        problems.append(f"staging folders under Radosław\\tmp: {staging}")
        return problems
    stage = os.path.join(temp, staging[0])
    if f"INFO: Startup::SRun::Start::setup_loc={windows_path(stage)}" not in lines:
        problems.append("no setup_loc record naming the real staging folder")
    if f"INFO: Startup::SRun::Start::inifile={windows_path(depot)}\\Teldar.ini" not in lines:
        problems.append("no inifile record naming the real depot")
    staged = files_under(os.path.join(stage, "tree"))
    if staged != {k.replace("/", os.sep): v for k, v in tree.items()}:
        problems.append(f"staged {sorted(staged)}")
    runtime = os.path.join(stage, "runtime")
    if not os.path.isdir(runtime) or not os.listdir(runtime):
        problems.append("nothing unpacked into the staging folder")

    report = launcher_result(stage)
    cmdline = report.get("cmdline", "")
    if f'{passed[0]} "{passed[1]}"' not in cmdline:
        problems.append(f"the launcher received {cmdline!r}")
    if report.get("argv.4") != passed[0] or report.get("argv.5") != passed[1]:
        problems.append(f"the launcher's arguments were {[(k, v) for k, v in report.items() if k.startswith('argv.')]}")
    return problems


def long_path_run(scratch):
    """setup.exe at a path of 300 characters."""
    problems = []
    base = os.path.join(scratch, "long")
    path_length = len(windows_path(base)) + 1 + len("setup.exe")
    parts = []
    while path_length < 300:
        part = "\u00e9" * min(40, 300 - path_length - 1) if 300 - path_length > 1 else "x"
        parts.append(part)
        path_length += len(part) + 1
    depot = os.path.join(base, *parts)
    make_depot(depot, 7)
    setup = os.path.join(depot, "setup.exe")
    check(len(windows_path(setup)) == 300, len(windows_path(setup)))
    log = os.path.join(scratch, "long.log")
    temp = os.path.join(scratch, "longtemp")
    os.makedirs(temp)
    code = run(setup, "-quiet", "-wait", "-nomessage", "-templocation", windows_path(temp), "-applogloc",
               windows_path(log))
    lines = records(log, "utf-8")
    folder = windows_path(depot)
    # Its setup data file would lie beyond the path limit: the run ends with
    # the record naming the whole folder, and the launcher never starts.
    if code != 256 - 200:
        problems.append(f"exit code {code}, not -200")
    want = f"ERROR: Startup::SRun::Start::the program's folder cannot be used={folder}"
    if want not in lines:
        problems.append(f"no record {want!r}")
    if os.path.exists(os.path.join(depot, "launcher", "launch.calls.txt")):
        problems.append("the launcher was started")
    # Nothing from beyond the path: any record that names the depot's
    # folders holds the real ones, whole.
    for line in lines:
        at = line.find(windows_path(base) + "\\")
        if at >= 0 and not line[at:].startswith(folder):
            problems.append(f"a record names a cut or garbled path: {line!r}")
    return problems


def main():
    # Each run in a folder of its own below the scratch folder (the long path's
    # length counts from it).
    return run_cases("unicode_", [
        ("localised names", lambda scratch: localised_run(os.path.join(scratch, "a"))),
        ("300-character path", lambda scratch: long_path_run(os.path.join(scratch, "b")))])


if __name__ == "__main__":
    sys.exit(main())
