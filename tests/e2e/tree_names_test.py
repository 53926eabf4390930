#!/usr/bin/env python3
"""Names that only the Linux side can make, and INI files in the encodings a
depot author may use, end to end: the real setup.exe (quiet), started by the
Wine loader itself.

- a copied tree with names that Windows takes for one file (README.txt and
  Readme.txt, notes and notes., "space " and space, the folders Lib and lib):
  the run fails with -200 before anything is unpacked, every pair named in an
  ERROR record; twins that come from two copy entries are no error: the later
  entry replaces the earlier one;
- a tree with names that Windows cannot open again (a trailing blank, a
  trailing dot, a tab): each is left out with a WARNING naming it and the
  system's code, and the run goes on;
- a temp folder in which every staging name a 15-bit number could give
  (_setup0 to _setup32767) is taken beforehand, as anyone may in a shared
  temp folder: the run still stages under a name of its own and launches;
- a launch configuration in UTF-8 without a byte-order mark naming Produkt-ā,
  and a setup data file with a UTF-8 mark: one WARNING naming each file; the
  same configuration in UTF-16 with its mark: no warning, and Produkt-ā staged.

usage: tree_names_test.py <wine loader> <bin dir>
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from runs import run_cases, windows_path, write  # noqa: E402
from trees import files_under  # noqa: E402

WINE, BIN = sys.argv[1:3]
LIMIT_S = 120
FAILED = 256 - 200  # -200 as the loader's exit status shows it
LAUNCHER_EXIT = 7


def make_depot(depot, copies, trees, config=None):
    """setup.exe, the stand-in package and launcher, and the trees (relative
    path to bytes) under the depot; copies are the launch keys after copy1."""
    os.makedirs(os.path.join(depot, "jre"))
    os.makedirs(os.path.join(depot, "launcher"))
    shutil.copy(os.path.join(BIN, "setup.exe"), depot)
    shutil.copy(os.path.join(BIN, "jrestub.exe"), os.path.join(depot, "jre", "jre.exe"))
    shutil.copy(os.path.join(BIN, "launcherstub.exe"), os.path.join(depot, "launcher", "launch.exe"))
    write(os.path.join(depot, "setup.dat"), b"[default]\r\ninifile=Teldar.ini\r\n")
    if config is None:
        config = ("[default]\r\njre=jre/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\n"
                  "copy1=launcher\r\n" + copies).encode()
    write(os.path.join(depot, "Teldar.ini"), config)
    write(os.path.join(depot, "launcher", "launch.stub.ini"), f"[stub]\r\nexit_code={LAUNCHER_EXIT}\r\n".encode())
    for relative, content in trees.items():
        write(os.path.join(depot, relative), content)


def run(depot, log, temp):
    """Runs the depot's setup.exe; the low 8 bits of its exit code and the log's records."""
    os.makedirs(temp, exist_ok=True)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    process = subprocess.run([WINE, windows_path(os.path.join(depot, "setup.exe")), "-quiet", "-wait",
                              "-nomessage", "-templocation", windows_path(temp), "-applogloc", windows_path(log)],
                             env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=LIMIT_S)
    with open(log, "rb") as f:
        text = f.read().decode("utf-8")
    records = [line for line in text.split("\r\n") if line.startswith(("INFO:", "ERROR:", "WARNING:"))]
    stages = [os.path.join(temp, d) for d in os.listdir(temp)]
    return process.returncode, records, stages[0] if len(stages) == 1 else None


def twins_run(scratch):
    problems = []
    depot = os.path.join(scratch, "depot")
    twins = [("tree", "README.txt", "Readme.txt"), ("tree/sub", "notes", "notes."), ("tree/sub", "space ", "space"),
             ("tree", "Lib", "lib")]
    trees = {"tree/README.txt": b"upper", "tree/Readme.txt": b"mixed", "tree/sub/notes": b"plain",
             "tree/sub/notes.": b"dot", "tree/sub/space ": b"blank", "tree/sub/space": b"plain",
             "tree/Lib/a.txt": b"a", "tree/lib/b.txt": b"b", "tree/fine.txt": b"fine",
             "tree/trio/a.txt": b"1", "tree/trio/A.TXT": b"2", "tree/trio/a.txt.": b"3"}
    make_depot(depot, "copy2=tree\r\n", trees)
    code, records, stage = run(depot, os.path.join(scratch, "twins.log"), os.path.join(scratch, "tmp"))
    if code != FAILED:
        problems.append(f"exit code {code}, not -200")
    tag = "ERROR: CCopyFiles::MovedownTree::two names for one target "
    for folder, first, second in twins:
        a, b = (windows_path(os.path.join(depot, folder, name)) for name in (first, second))
        if f"{tag}{a}={b}" not in records and f"{tag}{b}={a}" not in records:
            problems.append(f"no record naming {first!r} and {second!r}")
    # Three names for one: the two listed later each name the first listed.
    trio = windows_path(os.path.join(depot, "tree", "trio")) + "\\"
    pairs = [line[len(tag):].split("=") for line in records if line.startswith(tag + trio)]
    named = sorted(name for pair in pairs for name in pair[1:])
    if len(pairs) != 2 or pairs[0][0] != pairs[1][0] or sorted(named + [pairs[0][0]]) != sorted(
            trio + name for name in ("a.txt", "A.TXT", "a.txt.")):
        problems.append(f"three names for one: {pairs}")
    # The run stopped after the walk: the package was only asked its size.
    with open(os.path.join(depot, "jre", "jre.calls.txt"), encoding="utf-8") as f:
        calls = f.read().splitlines()
    if len(calls) != 1 or not calls[0].endswith(" -z"):
        problems.append(f"the package was called {calls}")
    if stage is not None and os.path.exists(os.path.join(stage, "launcher")):
        problems.append("files were staged")

    # From two entries, names that become one target are the later entry's.
    depot = os.path.join(scratch, "entries")
    make_depot(depot, "copy2=one\r\ncopy3=two\r\ncopytarget3=one\r\n",
               {"one/a/X.txt": b"first entry", "two/A/x.txt": b"second entry"})
    code, records, stage = run(depot, os.path.join(scratch, "entries.log"), os.path.join(scratch, "tmp2"))
    if code != LAUNCHER_EXIT:
        problems.append(f"two entries: exit code {code}, not the launcher's {LAUNCHER_EXIT}")
    if any(line.startswith(tag) for line in records):
        problems.append("two entries: a twin was reported")
    staged = files_under(os.path.join(stage, "one")) if stage else {}
    if list(staged.values()) != [b"second entry"]:
        problems.append(f"two entries: staged {staged}")
    return problems


def unreadable_run(scratch):
    problems = []
    depot = os.path.join(scratch, "depot")
    odd = ["trail ", "dot.", "tab\tname.txt"]
    trees = {f"tree/{name}": b"odd" for name in odd}
    trees["tree/fine.txt"] = b"fine"
    make_depot(depot, "copy2=tree\r\n", trees)
    code, records, stage = run(depot, os.path.join(scratch, "odd.log"), os.path.join(scratch, "tmp"))
    if code != LAUNCHER_EXIT:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_EXIT}")
    for name in odd:
        want = f"WARNING: CCopyFiles::WalkEntry::entry cannot be read {windows_path(os.path.join(depot, 'tree', name))}="
        found = [line for line in records if line.startswith(want)]
        if len(found) != 1 or not found[0][len(want):].isdigit():
            problems.append(f"no warning with a code for {name!r}: {found}")
    if any("MovedownTree::failed to find first file" in line for line in records):
        problems.append("an unreadable entry was walked as a folder")
    staged = files_under(os.path.join(stage, "tree")) if stage else {}
    if staged != {"fine.txt": b"fine"}:
        problems.append(f"staged {staged}")
    return problems


def staging_names_run(scratch):
    problems = []
    depot = os.path.join(scratch, "depot")
    make_depot(depot, "", {})
    temp = os.path.join(scratch, "tmp")
    os.makedirs(temp)
    taken = {f"_setup{n}" for n in range(32768)}
    for name in taken:
        os.mkdir(os.path.join(temp, name))
    code, records, _ = run(depot, os.path.join(scratch, "names.log"), temp)
    if code != LAUNCHER_EXIT:
        problems.append(f"exit code {code}, not the launcher's {LAUNCHER_EXIT}")
    tag = "INFO: Startup::SRun::Start::setup_loc=" + windows_path(temp) + "\\_setup"
    numbers = [line[len(tag):] for line in records if line.startswith(tag)]
    if len(numbers) != 1 or not numbers[0].isdigit() or len(numbers[0]) > 10 or "_setup" + numbers[0] in taken:
        problems.append(f"staged as {numbers}")
    elif not os.path.exists(os.path.join(temp, "_setup" + numbers[0], "launcher", "launch.result.txt")):
        problems.append("the launcher did not run")
    return problems


def encoding_run(scratch):
    problems = []
    name = "Produkt-\u0101"
    config = ("[default]\r\njre=jre/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\n"
              "copy1=launcher\r\ncopy2=" + name + "\r\n")
    high = "WARNING: IniFile::CheckEncoding::bytes above 127 without a byte-order mark"
    mark = "WARNING: IniFile::CheckEncoding::a UTF-8 byte-order mark"
    cases = [
        # (name, Teldar.ini bytes, setup.dat bytes, warnings expected: (prefix, file))
        ("utf8", config.encode(), None, [(high, "Teldar.ini")]),
        ("utf8-mark", config.encode(), b"\xef\xbb\xbf[default]\r\ninifile=Teldar.ini\r\n",
         [(mark, "setup.dat"), (high, "Teldar.ini")]),
        ("utf16", b"\xff\xfe" + config.encode("utf-16-le"), None, []),
    ]
    for label, ini, data, warnings in cases:
        depot = os.path.join(scratch, label)
        make_depot(depot, "", {f"{name}/inside.txt": b"staged"}, config=ini)
        if data is not None:
            write(os.path.join(depot, "setup.dat"), data)
        code, records, stage = run(depot, os.path.join(scratch, label + ".log"),
                                   os.path.join(scratch, label + "-tmp"))
        if code != LAUNCHER_EXIT:
            problems.append(f"{label}: exit code {code}, not the launcher's {LAUNCHER_EXIT}")
        found = [line for line in records if line.startswith("WARNING: IniFile::CheckEncoding::")]
        want = [(prefix, windows_path(os.path.join(depot, file))) for prefix, file in warnings]
        if len(found) != len(want) or any(not line.startswith(prefix) or not line.endswith("=" + path)
                                          for line, (prefix, path) in zip(found, want)):
            problems.append(f"{label}: warnings {found}")
        staged = stage is not None and os.path.exists(os.path.join(stage, name, "inside.txt"))
        if label == "utf16" and not staged:
            problems.append(f"{label}: {name} was not staged")
    return problems


def main():
    # Each run in a folder of its own below the scratch folder.
    return run_cases("treenames_", [
        ("twins", lambda scratch: twins_run(os.path.join(scratch, "a"))),
        ("unreadable names", lambda scratch: unreadable_run(os.path.join(scratch, "b"))),
        ("encodings", lambda scratch: encoding_run(os.path.join(scratch, "c"))),
        ("staging names", lambda scratch: staging_names_run(os.path.join(scratch, "d")))])


if __name__ == "__main__":
    sys.exit(main())
