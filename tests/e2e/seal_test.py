#!/usr/bin/env python3
"""A sealed depot as the kit makes and checks it: setupbrand --seal writes the
depot check's manifest into the sample depot's setup.exe, and depotcheck then
finds the unchanged depot matching and each change made after sealing.

- the manifest is in the program (RCDATA SEAL) and lists every file a run
  reads with sha256sum's digest;
- depotcheck on the sealed depot: a line that it matches; on each changed copy
  (one byte of the runtime package, the launch= key, a copied file, a file or
  folder added to a copied tree, a file removed, the master properties file,
  the program renamed) an ERROR naming the file, exit 1, in --json too;
- sealing is refused, with no file written, for a depot the check finds
  broken and for a copy entry whose source lies outside the depot;
- setup.exe (quiet) on the sealed depot launches as on the unsealed one and
  leaves no copy of the package behind; on a changed copy (package, launch=
  key, master properties file, a copied file, a file or folder added to a
  copied folder, a file removed from one, a -jre or -copy3 override naming a
  file outside the depot, the program renamed) it ends with -200, an ERROR
  naming the file, and no launch;
- a racer of the same user replaces the depot's runtime package, the run's
  copy of it, or a copied source file (the launcher) once the run has copied
  it: the replacement fails, or the run does; what runs is never the
  replacement (the runtime unpacked and the launcher that ran are the
  depot's own).

usage: seal_test.py <wine loader> <setupbrand> <bin dir> <sample runtime folder>
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check  # noqa: E402
import sealing  # noqa: E402
from runs import fnv, read_pairs  # noqa: E402

WINE, SETUPBRAND, BIN, RUNTIME = sys.argv[1:5]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run_check(depot, *options):
    process = subprocess.run([WINE, os.path.join(BIN, "depotcheck.exe"), *options, windows_path(depot)],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    return process.returncode, process.stdout.decode("utf-8")


def seal(checker, depot, program, output):
    return sealing.seal(SETUPBRAND, checker, depot, program, output)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def edit(path, old, new):
    with open(path, "rb") as f:
        data = f.read()
    check(old in data, (path, old))
    with open(path, "wb") as f:
        f.write(data.replace(old, new, 1))


def flip_byte(path):
    with open(path, "r+b") as f:
        f.seek(-100, 2)
        byte = f.read(1)[0]
        f.seek(-100, 2)
        f.write(bytes([byte ^ 1]))


def run_setup(scratch, depot, name, *options, program="setup.exe", racer=None):
    """setup.exe quiet in its own temp folder (with racer.exe started first on
    the arguments racer(temp) gives): the low 8 bits of its exit code, its
    log's lines, and the staged launcher's report (None when it did not run)."""
    temp = os.path.join(scratch, "temp-" + name)
    log = os.path.join(scratch, name + ".log")
    os.makedirs(temp, exist_ok=True)
    racing = None
    if racer:
        racing = subprocess.Popen([WINE, os.path.join(BIN, "racer.exe"), *racer(temp)], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process = subprocess.run([WINE, windows_path(os.path.join(depot, program)), "-quiet", "-wait", "-nomessage",
                              "-templocation", windows_path(temp), "-applogloc", windows_path(log), *options],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             timeout=300)
    if racing:
        racing.wait(timeout=300)
    with open(log, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    report = None
    for stage in os.listdir(temp):
        result = os.path.join(temp, stage, "launcher", "launcher.result.txt")
        if os.path.exists(result):
            with open(result, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            report = [line.replace(windows_path(os.path.join(temp, stage)), "<stage>").replace(
                windows_path(depot), "<depot>") for line in text.split("\n") if line.startswith("cmdline=")]
            report += [line for line in text.split("\n") if line.startswith("self.fnv=")]
    return process.returncode, lines, report


def staged(scratch, name, *below):
    """The path below the single staging folder of a run_setup run."""
    temp = os.path.join(scratch, "temp-" + name)
    stages = [d for d in os.listdir(temp) if d.startswith("_setup")]
    check(len(stages) == 1, (name, stages))
    return os.path.join(temp, stages[0], *below)


def check_racers(scratch, sealed):
    """A racer replaces a depot file, or the run's copy of the package, once the
    run has it: the replacement fails or the run does, and never runs."""
    genuine = os.path.join(sealed, "launcher", "launcher.exe")
    planted = os.path.join(scratch, "planted.exe")
    with open(os.path.join(BIN, "launcherstub.exe"), "rb") as f:
        content = f.read()
    with open(planted, "wb") as f:
        f.write(content + b"planted")  # runs as the stand-in does, with another hash
    with open(os.path.join(RUNTIME, "release"), "rb") as f:
        release = f.read()
    package = os.path.join("jre", "win", "jre.exe")
    cases = [
        # (name, the racer's arguments given the temp folder and the depot, what it attacks)
        ("race-package", lambda temp, depot: ["source", windows_path(temp), "~jre.exe",
                                              windows_path(os.path.join(depot, package)), windows_path(planted)]),
        ("race-copy", lambda temp, depot: ["launcher", windows_path(temp), "~jre.exe", windows_path(genuine),
                                           windows_path(planted), windows_path(os.path.join(scratch, "race-copy.log")),
                                           "Startup::SRun::Start::jre-copy="]),
        ("race-launcher", lambda temp, depot: ["source", windows_path(temp), "launcher\\launcher.exe",
                                               windows_path(os.path.join(depot, "launcher", "launcher.exe")),
                                               windows_path(planted)]),
    ]
    for name, racer in cases:
        depot = os.path.join(scratch, name + "-depot")
        shutil.copytree(sealed, depot)
        report = os.path.join(scratch, name + ".txt")
        code, lines, launched = run_setup(scratch, depot, name,
                                          racer=lambda temp: racer(temp, depot) + [windows_path(report)])
        got = read_pairs(report)
        print(f"  {name}: racer {got}, exit code {code}")
        check(got.get("overwrite_error") not in (None, "timeout") and got.get("replace_error") is not None,
              (name, got))
        if name == "race-copy":
            # The run's copy is held from its check to its unpack.
            check(got["overwrite_error"] != "0" and got["replace_error"] != "0", (name, got))
        if code == 0:
            check(launched and f"self.fnv={fnv(genuine)}" in launched, (name, launched))
            with open(staged(scratch, name, "runtime", "release"), "rb") as f:
                check(f.read() == release, (name, "the runtime unpacked is not the depot's"))
        else:
            check(code == 56 and launched is None, (name, code, lines))


def check_runs(scratch, sealed, unsealed):
    """The sealed depot runs as the unsealed one; each changed copy is refused."""
    code, lines, launched = run_setup(scratch, unsealed, "unsealed")
    check(code == 0 and launched, (code, lines))
    code, lines, sealed_launch = run_setup(scratch, sealed, "sealed")
    sealed_launch = [line for line in sealed_launch or [] if line.startswith("cmdline=")]
    check(code == 0 and sealed_launch == launched, (code, lines, sealed_launch, launched))
    check(not os.path.exists(staged(scratch, "sealed", "~jre.exe")), "the package's copy was left behind")

    shutil.copy(os.path.join(sealed, "jre", "win", "jre.exe"), os.path.join(scratch, "other-jre.exe"))
    cases = [
        ("package", [], "jre\\win\\jre.exe does not match the sealed depot"),
        ("launch", [], "Teldar.ini does not match the sealed depot"),
        ("properties", [], "master.properties does not match the sealed depot"),
        ("sealed", ["-jre", "..\\other-jre.exe"], "other-jre.exe is not part of the sealed depot"),
        ("sealed", ["-copy3", "..\\other-jre.exe"], "other-jre.exe is not part of the sealed depot"),
        ("added", [], "payload\\lib\\three.txt is not part of the sealed depot"),
        ("folder", [], "payload\\lib\\more is not part of the sealed depot"),
        ("copied", [], "payload\\lib\\one.txt does not match the sealed depot: it differs"),
        ("removed", [], "payload\\lib\\two.txt does not match the sealed depot: it is missing"),
        ("readme", [], "docs\\readme.txt does not match the sealed depot: it is missing"),
    ]
    for what, options, error in cases:
        code, lines, launched = run_setup(scratch, os.path.join(scratch, what), "run-" + what, *options)
        errors = [line for line in lines if line.startswith("ERROR: Startup::SRun::Start::sealed depot=")]
        check(code == 56 and launched is None and any(error in line for line in errors),
              (what, options, code, lines))
    code, lines, launched = run_setup(scratch, os.path.join(scratch, "renamed"), "run-renamed", program="install.exe")
    check(code == 56 and launched is None and any("install.dat is not part of the sealed depot" in line
                                                   for line in lines), (code, lines))


def main():
    scratch = tempfile.mkdtemp(prefix="seal_test_")
    try:
        checker = sealing.make_checker(scratch, WINE, os.path.join(BIN, "depotcheck.exe"))
        sealed = os.path.join(scratch, "sealed")
        shutil.copytree(os.path.join(BIN, "sample-depot"), sealed)
        program = os.path.join(sealed, "setup.exe")

        # An unsealed depot: the check says nothing of seals.
        code, text = run_check(sealed)
        check(code == 0 and "sealed depot" not in text and "the seal" not in text, text)

        # The launcher reports its own hash: a racer's launcher would show.
        with open(os.path.join(sealed, "launcher", "launcher.stub.ini"), "a") as f:
            f.write("self_hash=1\r\n")
        result = seal(checker, sealed, program, program)
        check(result.returncode == 0, result.stderr)
        with open(program, "rb") as f:
            image = f.read()
        start = image.find(b"bootstrap-seal 1\nprogram setup.exe\n")
        check(start > 0, "no manifest in the sealed program")
        manifest = image[start:image.index(b"end\n", start) + 4].decode("utf-8").split("\n")
        files = {line.split(" ", 3)[3]: line.split(" ")[1] for line in manifest if line.startswith("file ")}
        expected = ["Teldar.ini", "setup.dat", "master.properties", "jre\\win\\jre.exe", "launcher\\launcher.exe",
                    "launcher\\launcher.stub.ini", "payload\\payload.txt", "payload\\lib\\one.txt",
                    "payload\\lib\\two.txt", "payload\\conf\\product.properties", "docs\\readme.txt"]
        check(sorted(files) == sorted(expected), sorted(files))
        for name, digest in files.items():
            check(digest == sha256(os.path.join(sealed, *name.split("\\"))), name)
        check("tree payload" in manifest and "name lib\\one.txt" in manifest and "name conf" in manifest, manifest)

        code, text = run_check(sealed)
        check(code == 0 and "sealed depot: every file a run reads matches the seal" in text, text)

        # Each change after sealing, on its own copy: (what, change, the finding's start).
        def changed(what, change):
            depot = os.path.join(scratch, what)
            shutil.copytree(sealed, depot)
            change(depot)
            return depot

        cases = [
            ("package", lambda d: flip_byte(os.path.join(d, "jre", "win", "jre.exe")),
             "ERROR jre\\win\\jre.exe: does not match the sealed depot"),
            ("launch", lambda d: edit(os.path.join(d, "Teldar.ini"), b"launch=launcher/launcher.exe",
                                      b"launch=launcher/launcher.stub.ini"),
             "ERROR Teldar.ini: does not match the sealed depot"),
            ("copied", lambda d: open(os.path.join(d, "payload", "lib", "one.txt"), "a").write("!"),
             "ERROR payload\\lib\\one.txt: does not match the sealed depot"),
            ("added", lambda d: open(os.path.join(d, "payload", "lib", "three.txt"), "w").close(),
             "ERROR payload\\lib\\three.txt: is not part of the sealed depot"),
            ("folder", lambda d: os.mkdir(os.path.join(d, "payload", "lib", "more")),
             "ERROR payload\\lib\\more: is not part of the sealed depot"),
            ("removed", lambda d: os.remove(os.path.join(d, "payload", "lib", "two.txt")),
             "ERROR payload\\lib\\two.txt: is missing"),
            ("readme", lambda d: os.remove(os.path.join(d, "docs", "readme.txt")),
             "ERROR docs\\readme.txt: is missing"),
            ("properties", lambda d: edit(os.path.join(d, "master.properties"), b"VENDOR=Vorn", b"VENDOR=Evil"),
             "ERROR master.properties: does not match the sealed depot"),
        ]
        for what, change, finding in cases:
            depot = changed(what, change)
            code, text = run_check(depot)
            check(code == 1 and finding in text and "matches the seal" not in text, (what, text))

        # The same findings in --json.
        code, document = run_check(os.path.join(scratch, "package"), "--json")
        report = json.loads(document)
        check(report["summary"]["exit_code"] == 1, report["summary"])
        check({"level": "ERROR", "file": "jre\\win\\jre.exe", "section": "", "key": "",
               "message": "does not match the sealed depot (another SHA-256 than sealed)"} in report["findings"],
              report["findings"])

        # Renamed, the program reads install.dat, which no seal covers.
        renamed = changed("renamed", lambda d: (shutil.copy(os.path.join(d, "setup.exe"), os.path.join(d, "install.exe")),
                                                shutil.copy(os.path.join(d, "setup.dat"), os.path.join(d, "install.dat"))))
        code, text = run_check(renamed, "--exe-name", "install.exe")
        check(code == 1 and "ERROR install.exe: sealed as setup.exe" in text, text)

        # Refusals: nothing written, and the reason on standard error.
        outside = os.path.join(scratch, "outside")
        shutil.copytree(os.path.join(BIN, "sample-depot"), outside)
        with open(os.path.join(scratch, "elsewhere.txt"), "w") as f:
            f.write("not in the depot\n")
        edit(os.path.join(outside, "Teldar.ini"), b"copy3=docs/readme.txt", b"copy3=../elsewhere.txt")
        broken = os.path.join(scratch, "broken")
        shutil.copytree(os.path.join(BIN, "sample-depot"), broken)
        os.remove(os.path.join(broken, "jre", "win", "jre.exe"))
        for depot, reason in ((outside, "outside the depot"), (broken, "the depot check finds errors")):
            program = os.path.join(depot, "setup.exe")
            before = sha256(program)
            result = seal(checker, depot, program, program)
            check(result.returncode == 1 and reason in result.stderr, (depot, result.stderr))
            check(sha256(program) == before and not os.path.exists(program + ".partial"), depot)
        unsealed = os.path.join(scratch, "unsealed")
        shutil.copytree(os.path.join(BIN, "sample-depot"), unsealed)
        check_runs(scratch, sealed, unsealed)
        check_racers(scratch, sealed)
        print("seal: manifest written and read back; changes and refusals found; runs refused; racers lost")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
