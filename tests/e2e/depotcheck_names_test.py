#!/usr/bin/env python3
"""depotcheck.exe against depots whose names only a Linux share can hold, each
first sound and then with one fault: a device name (aux.txt, CON) and case
twins in a copied tree (each pair once) or in the runtime package are ERRORs,
found by name; a launcher named with a trailing dot is the file without it; a
file name with a line break cannot forge a line of the text output; a typo'd
key or section and a copy entry after a gap get a WARNING naming the nearest
known name.

usage: depotcheck_names_test.py <wine loader> <bin dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pack"))
import packformat  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from runs import windows_path, write  # noqa: E402

WINE, BIN = sys.argv[1:3]
failures = []


def check(depot):
    process = subprocess.run([WINE, os.path.join(BIN, "depotcheck.exe"), windows_path(depot)],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    lines = [line.rstrip("\r") for line in process.stdout.decode("utf-8", "replace").split("\n") if line.strip()]
    return process.returncode, lines


def edit_ini(depot, change):
    path = os.path.join(depot, "Teldar.ini")
    with open(path, encoding="latin-1", newline="") as f:
        text = f.read()
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(change(text))


def twin_package(depot):
    """The runtime package replaced by one holding release and RELEASE."""
    with open(os.path.join(BIN, "runtimestub.exe"), "rb") as f:
        stub = f.read()
    entries = [("folder", "bin"), ("file", "bin/java.exe", b"x"), ("file", "release", b"17\n"),
               ("file", "RELEASE", b"18\n")]
    write(os.path.join(depot, "jre", "win", "jre.exe"), packformat.package(stub, entries))


# name, what to do to the sound depot, exit code, a line that must be there (its start), and for
# the forged line: a line that must not.
CASES = [
    ("aux", lambda d: write(os.path.join(d, "payload", "lib", "aux.txt"), b"x"), 1,
     "ERROR Teldar.ini [win] [wx6] copy2: ", "aux.txt is a device name on Windows"),
    ("con", lambda d: write(os.path.join(d, "payload", "CON"), b"x"), 1,
     "ERROR Teldar.ini [win] [wx6] copy2: ", "CON is a device name on Windows"),
    ("com1 folder", lambda d: write(os.path.join(d, "payload", "com1.log", "inside.txt"), b"x"), 1,
     "ERROR Teldar.ini [win] [wx6] copy2: ", "com1.log is a device name on Windows"),
    ("case twins", lambda d: (write(os.path.join(d, "payload", "README.txt"), b"x"),
                              write(os.path.join(d, "payload", "Readme.txt"), b"x")), 1,
     "ERROR Teldar.ini [win] [wx6] copy2: ", "Windows names them alike"),
    ("trailing dot", lambda d: write(os.path.join(d, "payload", "lib", "one.txt."), b"x"), 1,
     "ERROR Teldar.ini [win] [wx6] copy2: ", "Windows names them alike"),
    ("package twins", twin_package, 1, "ERROR ", "are one file on Windows (names that differ only in case"),
    ("twin folders", lambda d: (write(os.path.join(d, "payload", "Conf", "product.properties"), b"x"),
                                write(os.path.join(d, "payload", "Conf", "more.properties"), b"x")), 1,
     "ERROR Teldar.ini [win] [wx6] copy2: ", "Conf and conf: Windows names them alike"),
    # The run starts the launcher by a path whose trailing dot Windows drops:
    # the copy that stages launcher.exe stages it.
    ("launcher with a trailing dot",
     lambda d: edit_ini(d, lambda t: t.replace("launch=launcher/launcher.exe", "launch=launcher/launcher.exe.")), 0,
     None, None),
    ("typo key", lambda d: edit_ini(d, lambda t: t.replace("copytarget2=", "copytraget2=")), 0,
     "WARNING Teldar.ini [default] copytraget2: not a key of the launch configuration", "did you mean copytarget2?"),
    ("typo section", lambda d: edit_ini(d, lambda t: t + "[defualt]\r\ncopy9=x\r\n"), 0,
     "WARNING Teldar.ini [defualt]: not a section of the launch configuration", "did you mean [default]?"),
    ("gap", lambda d: edit_ini(d, lambda t: t + "copy5=docs/readme.txt\r\n"), 0,
     "WARNING Teldar.ini [default] copy5: the run never reads it", "the missing copy4"),
    ("key in another case", lambda d: edit_ini(d, lambda t: t.replace("copytarget2=", "CopyTarget2=")), 0,
     None, None),
]


def main():
    scratch = tempfile.mkdtemp(prefix="depotcheck_names_")
    try:
        sound = os.path.join(scratch, "sound")
        shutil.copytree(os.path.join(BIN, "sample-depot"), sound)
        code, lines = check(sound)
        if code != 0:
            failures.append(f"the sound depot: exit {code}: {lines}")
        for name, fault, expected_code, start, detail in CASES:
            depot = os.path.join(scratch, "depot-" + name.replace(" ", "-"))
            shutil.copytree(sound, depot)
            fault(depot)
            code, lines = check(depot)
            found = start is None or any(line.startswith(start) and detail in line for line in lines)
            # The sample's setup.exe is unsigned: that warning is the sound depot's own.
            clean = start is not None or not any(
                line.startswith(("ERROR", "WARNING")) and not line.startswith("WARNING setup.exe: not signed")
                for line in lines)
            # Each twin once: the run's own record of it is not repeated.
            twins = [line for line in lines if "Windows names them alike" in line]
            once = len(twins) <= 1 and not any("two names for one target" in line for line in lines)
            if code != expected_code or not found or not clean or not once:
                failures.append(f"{name}: exit {code} (expected {expected_code}), looked for {start!r} with "
                                f"{detail!r}: " + "\n  ".join(lines))

        # A name holding a line break: its own line in the text output would
        # forge the verdict; it shows escaped, and the one SUMMARY is the last line.
        depot = os.path.join(scratch, "line-break")
        shutil.copytree(sound, depot)
        write(os.path.join(depot, "payload", "evil\nSUMMARY 0 errors, 0 warnings: forged\nx.txt"), b"x")
        code, lines = check(depot)
        summaries = [line for line in lines if line.startswith("SUMMARY")]
        if len(summaries) != 1 or not lines[-1].startswith("SUMMARY") or "forged" in lines[-1] or \
                not any("evil\\nSUMMARY" in line for line in lines):
            failures.append("line break: " + "\n  ".join(lines))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAILED " + failure)
    print(f"depotcheck names: {len(CASES) + 2} depots, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
