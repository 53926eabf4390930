#!/usr/bin/env python3
"""The shipped 32-bit setup.exe, run for real: in the guest of scripts/guest.sh,
a 32-bit process on 64-bit Windows (WOW64) as on most users' machines, started
from the 64-bit guirun.exe, which reports its full exit code.

Checks, each by name, each failure saying what differed:
  sample      the sample depot, quiet, with a tree of 360 files in nested
              folders added: platform wx6, the records those of the x86_64
              build's run (paths and sizes aside, both exact here), the
              launcher's exact command line, the staged tree byte for byte, and
              the launcher's exit code returned whole
  nospace     not enough space: -200 whole through the 32-bit exit code
  unpackfails a package that writes part of the runtime and exits 2: -200,
              the launcher never started
  sparse      a copied tree with a sparse file over 4 GiB is counted whole
  package     i686 runtime packages made by runtimepack: size reply and unpack,
              byte-exact, one of several frames for the stub's worker pool
  depotcheck  the checker's --run-package runs the i686 package
  lean        setup.exe's own runtime helpers (leanprobe.exe) give the texts
              and the exit of the library's own (libraryprobe.exe)
  planted     a comctl32.dll beside setup.exe, with Windows' search order for
              it, is never loaded, quiet and in dialog mode
  dialog      the dialog runs to its end; a screenshot shows the picture and
              the bar
  rename      the staging folder is held while the package unpacks: another
              program's rename fails with a sharing violation, and the run
              ends with the launcher's code
  sealed      the sample depot sealed by setupbrand --seal: it runs from the
              package's hashed copy (deleted once unpacked) and ends with the
              launcher's code; a copy with one copied file changed after
              sealing ends with -200, the ERROR naming the file, and no launch

usage: i686_stage.py <source root> <results folder> [check...]
"""
import difflib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import sealing  # noqa: E402
from trees import content_bytes, snapshot  # noqa: E402

ROOT, RESULTS = sys.argv[1:3]
I686 = os.path.join(ROOT, "build", "i686")
X64 = os.path.join(ROOT, "build", "x86_64")
NATIVE_PACKER = os.path.join(ROOT, "build", "native", "runtimepack")
SETUPBRAND = os.path.join(ROOT, "build", "native", "setupbrand")
WINE = "/usr/lib/wine/wine64"
GUIRUN = os.path.join(X64, "tests", "gui", "guirun.exe")
HOLDER = os.path.join(X64, "tests", "gui", "desktopholder.exe")
CAPTION = "Vorn Teldar"
NOSPACE_RECORD = "ERROR: Startup::SRun::Start::m_nospace=Not enough space."
# The stand-in launcher's exit code in these runs: all 32 bits in use.
LAUNCHER_EXIT = -1073741510  # 0xC000013A
LOG_FOLDER = "/guest/wineprefix/drive_c/users/root/AppData/Local/Vorn/VornTeldar"

failures = []
scratch = tempfile.mkdtemp(prefix="i686stage_", dir="/tmp")


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("  FAILED:", what, flush=True)
    return condition


def windows_path(path):
    return "Z:" + path.replace("/", "\\")




def tree_difference(actual, expected):
    """The first few paths that differ between two snapshots, and how."""
    lines = []
    for path in sorted(set(actual) | set(expected)):
        if path not in actual:
            lines.append(f"{path}: missing")
        elif path not in expected:
            lines.append(f"{path}: not expected")
        elif actual[path] != expected[path]:
            a, e = actual[path], expected[path]
            if a is None or e is None:
                lines.append(f"{path}: a {'folder' if a is None else 'file'} where a "
                             f"{'folder' if e is None else 'file'} was expected")
            else:
                at = next((i for i in range(min(len(a), len(e))) if a[i] != e[i]), min(len(a), len(e)))
                lines.append(f"{path}: {len(a)} bytes, expected {len(e)}; first difference at byte {at}")
    return "; ".join(lines[:5]) or "none"


def frame_count(package):
    """The frame count in a runtime package's index (its first u32), or None
    for a file that is not a package of the framed format."""
    with open(package, "rb") as f:
        f.seek(0, os.SEEK_END)
        size = f.tell()
        if size < 32:
            return None
        f.seek(size - 32)
        data_length, index_length, _, version, magic = struct.unpack("<QQII8s", f.read(32))
        if magic != b"RTPKTAIL" or version != 2 or index_length < 4 or index_length > size - 32:
            return None
        f.seek(size - 32 - index_length)
        return struct.unpack("<I", f.read(4))[0]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\r\n") as f:
        f.write(text)


def sample_depot(name, build=I686):
    """A copy of a build's sample depot, its launcher told to end with LAUNCHER_EXIT."""
    depot = os.path.join(scratch, name, "depot")
    shutil.copytree(os.path.join(build, "sample-depot"), depot)
    write(os.path.join(depot, "launcher", "launcher.stub.ini"),
          f"[stub]\nenv=TMP,USERPROFILE\nexit_code={LAUNCHER_EXIT & 0xFFFFFFFF}\n")
    return depot




class Run:
    """One run of a depot's setup.exe from guirun.exe, its log in the
    profile's log folder (cleared first) unless -applogloc is given."""

    def __init__(self, depot, options, temp, env=None):
        shutil.rmtree(LOG_FOLDER, ignore_errors=True)
        self.temp = temp
        os.makedirs(temp, exist_ok=True)
        self.code_file = os.path.join(os.path.dirname(temp), "exit.txt")
        self.command = f'"{windows_path(depot)}\\setup.exe" {options} -templocation "{windows_path(temp)}"'
        self.started = time.time()
        self.process = subprocess.Popen([WINE, GUIRUN, windows_path(self.code_file)],
                                        env=dict(os.environ, GUIRUN_CMD=self.command, **(env or {})),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=300):
        """The full exit code of setup.exe, or None when guirun could not tell."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        self.seconds = time.time() - self.started
        try:
            with open(self.code_file) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def log_text(self):
        logs = sorted(os.listdir(LOG_FOLDER)) if os.path.isdir(LOG_FOLDER) else []
        if len(logs) != 1:
            return ""
        with open(os.path.join(LOG_FOLDER, logs[0]), encoding="latin-1") as f:
            return f.read()

    def records(self):
        return [line.rstrip("\r\n") for line in self.log_text().splitlines()
                if line.startswith(("INFO:", "ERROR:", "WARNING:"))]

    def staging(self):
        found = [d for d in os.listdir(self.temp) if d.startswith("_setup")]
        return os.path.join(self.temp, found[0]) if len(found) == 1 else None

    def keep(self, name):
        """The run's log among the results, for a reader of a failure."""
        with open(os.path.join(RESULTS, name + ".log"), "w") as f:
            f.write(self.log_text())


def run_on_small_volume(depot, name, size):
    """A quiet run staging on a tmpfs of this size: its exit code and records."""
    volume = os.path.join(scratch, name + "-volume")
    os.makedirs(volume)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", volume], check=True)
    try:
        run = Run(depot, "-quiet -wait -nomessage", volume)
        code = run.wait()
        run.keep(name)
        return code, run.records()
    finally:
        subprocess.run(["umount", volume])


def value_of(records, tag):
    found = [r.partition("=")[2] for r in records if r.partition("=")[0].split(" ", 1)[-1] == tag]
    return found[0] if len(found) == 1 else None


# --- checks ---------------------------------------------------------------

def add_nested_tree(depot):
    """360 files of varied sizes, three levels of folders deep, staged by copy4."""
    for group in range(3):
        for folder in range(4):
            for inner in range(3):
                path = os.path.join(depot, "nested", f"g{group}", f"f{folder}", f"i{inner}")
                os.makedirs(path)
                for n in range(10):
                    seed = (group * 1000 + folder * 100 + inner * 10 + n).to_bytes(4, "little")
                    with open(os.path.join(path, f"file{n}.bin"), "wb") as f:
                        f.write(seed * (1 + 37 * n * (inner + 1)))
    with open(os.path.join(depot, "Teldar.ini"), "a", newline="\r\n") as f:
        f.write("copy4=nested\n")


def check_sample():
    runs = {}
    for arch, build in (("x86_64", X64), ("i686", I686)):
        depot = sample_depot("sample-" + arch, build)
        add_nested_tree(depot)
        run = Run(depot, "-quiet -wait --product-option=demo", os.path.join(scratch, "sample-" + arch, "temp"))
        code = run.wait()
        run.keep("sample-" + arch)
        print(f"  {arch}: exit {code} in {run.seconds:.1f} s", flush=True)
        expect(code == LAUNCHER_EXIT, f"{arch}: exit code {code}, the launcher's is {LAUNCHER_EXIT}")
        runs[arch] = (depot, run, run.records(), run.staging())
    depot, run, records, staging = runs["i686"]
    if not expect(staging is not None, "i686: no single staging folder"):
        return

    expect(value_of(records, "Startup::SRun::Start::platform") == "wx6",
           f"i686: platform={value_of(records, 'Startup::SRun::Start::platform')}, expected wx6")
    expect(value_of(runs["x86_64"][2], "Startup::SRun::Start::platform") == "win", "x86_64: platform is not win")

    # The sizes, exact: the package's payload, then that and every copied file.
    runtime = os.path.join(I686, "sample-runtime")
    copied = sum(content_bytes(os.path.join(depot, p)) for p in ("launcher", "payload", "nested")) + \
        os.path.getsize(os.path.join(depot, "docs", "readme.txt"))
    expect(value_of(records, "Startup::SRun::Start::Jresize") == str(content_bytes(runtime)),
           f"i686: Jresize={value_of(records, 'Startup::SRun::Start::Jresize')}, the runtime holds "
           f"{content_bytes(runtime)} bytes")
    expect(value_of(records, "Startup::SRun::Start::size") == str(content_bytes(runtime) + copied),
           f"i686: size={value_of(records, 'Startup::SRun::Start::size')}, expected {content_bytes(runtime) + copied}")

    # The 32-bit build asks whether it runs under WOW64 and logs the answer;
    # the 64-bit build has nothing to ask.
    wow64 = [r for r in records if r.startswith("INFO: EnvCalls::isWow64=")]
    expect(wow64 and set(wow64) == {"INFO: EnvCalls::isWow64=true"}, f"i686: the WOW64 records {wow64}")

    # Each build's records with its own paths, platform and sizes put aside.
    def normalized(arch):
        depot, run, records, staging = runs[arch]
        out = []
        for record in records:
            for path, name in ((staging or "?", "<staging>"), (run.temp, "<temp>"), (depot, "<depot>")):
                record = record.replace(windows_path(path), name)
            tag, sep, value = record.partition("=")
            if tag.endswith(("::platform", "::Jresize", "::size")):
                record = tag + sep + "<value>"
            if not record.startswith("INFO: EnvCalls::isWow64="):
                out.append(record)
        return out
    x64, i686 = normalized("x86_64"), normalized("i686")
    if x64 != i686:
        diff = [line for line in difflib.unified_diff(x64, i686, "x86_64", "i686", lineterm="", n=0)
                if not line.startswith("@@")]
        expect(False, "the records differ from the x86_64 run's: " + " | ".join(diff[2:12]))

    result = {}
    with open(os.path.join(staging, "launcher", "launcher.result.txt"), encoding="latin-1") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            result.setdefault(key, value)
    s, d = windows_path(staging), windows_path(depot)
    expected_line = (f'"{s}\\launcher\\launcher.exe" -quiet  --product-option=demo -cleandir "{s}" '
                     f'-templocation "{s}" -startuplocation "{d}"')
    expect(result.get("cmdline") == expected_line,
           f"the launcher's command line\n    was      {result.get('cmdline')}\n    expected {expected_line}")

    expected = {}
    for prefix, source in (("launcher", os.path.join(depot, "launcher")), ("runtime", runtime),
                           ("VornTeldar-2.4", os.path.join(depot, "payload")),
                           ("nested", os.path.join(depot, "nested"))):
        expected[prefix] = None
        expected.update({os.path.join(prefix, p): c for p, c in snapshot(source).items()})
    expected["docs"] = None
    with open(os.path.join(depot, "docs", "readme.txt"), "rb") as f:
        expected[os.path.join("docs", "README-2.4.txt")] = f.read()
    actual = {p: c for p, c in snapshot(staging).items()
              if p not in ("launcher/launcher.result.txt", "launcher/launcher.calls.txt")}
    expect(actual == expected, "the staged tree: " + tree_difference(actual, expected))


def check_nospace():
    depot = sample_depot("nospace")
    code, records = run_on_small_volume(depot, "nospace", "256k")
    expect(code == -200, f"exit code {code}, expected -200")
    expect(NOSPACE_RECORD in records, "no record of the lack of space")
    expect(records[-1:] == ["INFO: CStartupApp::ExitInstance=-200"], f"last record {records[-1:]}")


def check_unpackfails():
    depot = sample_depot("unpackfails")
    package = os.path.join(depot, "jre", "win", "jre.exe")
    shutil.copy(os.path.join(I686, "jrestub.exe"), package)
    write(os.path.join(depot, "jre", "win", "jre.stub.ini"), "[stub]\nunpack_files=2\nunpack_exit_code=2\n")
    run = Run(depot, "-quiet -wait -nomessage", os.path.join(scratch, "unpackfails", "tmp"))
    code = run.wait()
    run.keep("unpackfails")
    records = run.records()
    expect(code == -200, f"exit code {code}, expected -200")
    for record in ("ERROR: Startup::SRun::Decompress::exit code=2",
                   "ERROR: Startup::SRun::Start::Decompress=Decompress JRE failed."):
        expect(record in records, f"no record {record!r}")
    staging = run.staging()
    expect(staging is not None and not os.path.exists(os.path.join(staging, "launcher")),
           "the launcher was staged after the failed unpack")


def check_sparse():
    """The tree's file is 4 GiB and 1 MiB: counted modulo 2^32 it would fit
    the 64 MiB volume and the copy pass would start."""
    depot = sample_depot("sparse")
    big = 4 * 2**30 + 2**20
    os.makedirs(os.path.join(depot, "big"))
    with open(os.path.join(depot, "big", "huge.bin"), "wb") as f:
        f.truncate(big)
    with open(os.path.join(depot, "big", "small.txt"), "wb") as f:
        f.write(b"beside the big one\n")
    with open(os.path.join(depot, "Teldar.ini"), "a", newline="\r\n") as f:
        f.write("copy4=big\n")
    code, records = run_on_small_volume(depot, "sparse", "64m")
    jre = value_of(records, "Startup::SRun::Start::Jresize") or "0"
    copied = sum(content_bytes(os.path.join(depot, p)) for p in ("launcher", "payload", "nested")) + \
        os.path.getsize(os.path.join(depot, "docs", "readme.txt")) + big + len(b"beside the big one\n")
    expected = int(jre) + copied
    logged = value_of(records, "Startup::SRun::Start::size")
    expect(logged == str(expected), f"size={logged}, expected {expected} (the file of {big} bytes counted whole)")
    expect(NOSPACE_RECORD in records, "no record of the lack of space")
    expect(code == -200, f"exit code {code}, expected -200")


def check_package():
    packages = [("sample-jre.exe", os.path.join(I686, "sample-jre.exe"), os.path.join(I686, "sample-runtime"))]
    # A tree with what a runtime has and more: nested and empty folders, an
    # empty file, a blank and a non-ASCII letter in names, a file of megabytes.
    src = os.path.join(scratch, "package", "src")
    for path, content in (("release", b'JAVA_VERSION="17"\n'), ("bin/java.txt", b"java " * 1000),
                          ("lib/modules", os.urandom(300_000) + b"m" * 3_000_000), ("lib/empty.dat", b""),
                          ("lib/security/java policy", b"grant {};\n"), ("legal/caf\u00e9.txt", b"license\n")):
        os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
        with open(os.path.join(src, path), "wb") as f:
            f.write(content)
    os.makedirs(os.path.join(src, "conf", "empty", "deeper"))
    made = os.path.join(scratch, "package", "made.exe")
    packed = subprocess.run([NATIVE_PACKER, "--arch", "i686", src, made], capture_output=True)
    if expect(packed.returncode == 0, f"runtimepack --arch i686: {packed.stderr!r}"):
        packages.append(("a package of a made tree", made, src))

    # A tree of several frames, so that the stub's workers decode frames side
    # by side: a large file spanning frames between small ones, each file's
    # content of its own (a mix-up of frames shows). A fast level: the packer
    # runs under emulation too.
    big = os.path.join(scratch, "package", "big")
    for path, content in (("a.txt", b"first\n"),
                          ("lib/modules", b"".join(os.urandom(512) + bytes([i % 251]) * 3584 for i in range(3000))),
                          ("lib/tail.dat", os.urandom(5000)), ("z/last.txt", b"last\n" * 9000)):
        os.makedirs(os.path.dirname(os.path.join(big, path)), exist_ok=True)
        with open(os.path.join(big, path), "wb") as f:
            f.write(content)
    framed = os.path.join(scratch, "package", "framed.exe")
    packed = subprocess.run([NATIVE_PACKER, "--arch", "i686", "--level", "3", "--quiet", big, framed],
                            capture_output=True)
    if expect(packed.returncode == 0, f"runtimepack --arch i686 (several frames): {packed.stderr!r}"):
        frames = frame_count(framed)
        if expect(frames is not None and frames >= 3, f"the large package has {frames} frames, expected 3 or more"):
            packages.append((f"a package of {frames} frames", framed, big))

    for name, package, tree in packages:
        reply = subprocess.run([WINE, package, "-z"], capture_output=True, stdin=subprocess.DEVNULL)
        want = f"size={content_bytes(tree)}\r\n".encode()
        expect(reply.returncode == 0 and reply.stdout == want,
               f"{name} -z: exit {reply.returncode}, reply {reply.stdout!r}, expected {want!r}")
        target = os.path.join(scratch, "package", "out of " + os.path.basename(package), "rt")
        done = subprocess.run([WINE, package, "-d", windows_path(target)], capture_output=True,
                              stdin=subprocess.DEVNULL)
        expect(done.returncode == 0, f"{name} -d: exit {done.returncode} {done.stderr!r}")
        actual, expected = snapshot(target), snapshot(tree)
        expect(actual == expected, f"{name}: the unpacked tree: " + tree_difference(actual, expected))


def check_depotcheck():
    """The checker's --run-package on the i686 sample depot: the 32-bit
    package answers its size query and unpacks in the trial."""
    checker = subprocess.run([WINE, os.path.join(X64, "depotcheck.exe"), "--run-package",
                              windows_path(os.path.join(I686, "sample-depot"))], capture_output=True,
                             stdin=subprocess.DEVNULL)
    out = checker.stdout.decode("latin-1").replace("\r\n", "\n")
    expect(checker.returncode == 0, f"depotcheck exit {checker.returncode}: {out}")
    size = content_bytes(os.path.join(I686, "sample-runtime"))
    expect(f"INFO Teldar.ini [win] [wx6] jre: unpacked size {size} bytes" in out, f"no size {size} in: {out}")
    expect("could not be started" not in out, f"depotcheck: {out}")


def check_lean():
    lean, library = (subprocess.run([WINE, os.path.join(I686, name + ".exe"), "faults"], capture_output=True,
                                    stdin=subprocess.DEVNULL) for name in ("leanprobe", "libraryprobe"))
    expect(lean.returncode == 0 and lean.stdout == library.stdout and library.stdout,
           f"leanprobe faults: exit {lean.returncode}, {lean.stdout!r} against the library's {library.stdout!r}")
    escape = subprocess.run([WINE, os.path.join(I686, "leanprobe.exe"), "escape"], capture_output=True,
                            stdin=subprocess.DEVNULL)
    expect(escape.returncode != 0, "leanprobe escape: an exception left main and the exit code is 0")


def check_planted():
    depot = sample_depot("planted")
    shutil.copy(os.path.join(I686, "planted.dll"), os.path.join(depot, "comctl32.dll"))

    def marker():
        """The planted DLL's mark, in whatever case the loader named the DLL
        (the i686 import library names it COMCTL32.DLL)."""
        found = [n for n in os.listdir(depot) if n.lower() == "comctl32.dll.loaded"]
        return os.path.join(depot, found[0]) if found else None
    search = {"WINEDLLOVERRIDES": "mscoree,mshtml=;comctl32=n,b"}
    # The control case: a 32-bit program that imports it loads it.
    importer = os.path.join(scratch, "planted", "depot", "importer.exe")
    shutil.copy(os.path.join(I686, "plantimporter.exe"), importer)
    subprocess.run([WINE, importer], env=dict(os.environ, **search), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not expect(marker() is not None, "control: the 32-bit importer did not load the planted DLL"):
        return
    os.remove(marker())
    for mode, options in (("quiet", "-quiet -wait"), ("dialog", "-wait")):
        run = Run(depot, options, os.path.join(scratch, "planted", mode), env=search)
        code = run.wait()
        run.keep("planted-" + mode)
        expect(marker() is None, f"{mode}: the planted comctl32.dll ran inside setup.exe")
        expect(code == LAUNCHER_EXIT, f"{mode}: exit code {code}, the launcher's is {LAUNCHER_EXIT}")
        staging = run.staging()
        expect(staging is not None and os.path.exists(os.path.join(staging, "launcher", "launcher.result.txt")),
               f"{mode}: the launcher did not run")


def rgb(png, x, y, width, height):
    """The region's pixels as RGB bytes."""
    return subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "rgb:-"],
                          capture_output=True, check=True).stdout


def check_dialog():
    """Screenshots of the dialog's window while it runs: the picture is the
    bitmap, pixel for pixel (an unpainted window is black), and the bar under
    it shows a filled part; then the run ends with the launcher's code."""
    picture = subprocess.run(["convert", os.path.join(ROOT, "res", "splash.bmp"), "rgb:-"], capture_output=True,
                             check=True).stdout
    depot = sample_depot("dialog")
    run = Run(depot, "-wait", os.path.join(scratch, "dialog", "temp"))
    window = None
    while run.running() and window is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{CAPTION}$"],
                               capture_output=True, text=True).stdout.split()
        window = found[0] if found else None
        time.sleep(0.2)
    shots = []
    while window is not None and run.running():
        path = os.path.join(RESULTS, f"dialog-{len(shots) + 1}.png")
        took = subprocess.run(["import", "-window", window, path], capture_output=True, timeout=120)
        if took.returncode != 0:
            break
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout.split()
        width, height = int(size[0]), int(size[1])
        differing = None
        if width >= 450 and height >= 300:
            shown = rgb(path, 0, 0, 450, 300)
            differing = sum(1 for i in range(0, len(picture), 3) if shown[i:i + 3] != picture[i:i + 3])
        bar = rgb(path, 0, 300, width, height - 300) if height > 300 else b""
        filled = sum(1 for i in range(0, len(bar), 3) if bar[i + 2] > 200 and bar[i] < 128)
        shots.append({"shot": os.path.basename(path), "size": f"{width}x{height}",
                      "picture pixels differing": differing, "bar pixels filled": filled})
        if differing == 0 and filled > 0:
            break
    code = run.wait()
    run.keep("dialog")
    if not expect(window is not None, "the dialog never showed"):
        return
    print(f"  screenshots: {shots}")
    expect(any(s["picture pixels differing"] == 0 and s["bar pixels filled"] > 0 for s in shots),
           f"no screenshot showed the picture and a filled bar: {shots}")
    expect(code == LAUNCHER_EXIT, f"exit code {code}, the launcher's is {LAUNCHER_EXIT}")
    expect(not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{CAPTION}$"],
                              capture_output=True, text=True).stdout.split(), "the dialog is still on screen")
    records = run.records()
    expect(records[-1:] == [f"INFO: CStartupApp::ExitInstance={LAUNCHER_EXIT}"], f"last record {records[-1:]}")


def check_rename():
    root = os.path.join(scratch, "rename")
    depot = os.path.join(root, "depot")
    for folder in ("jre", "launcher"):
        os.makedirs(os.path.join(depot, folder))
    shutil.copy(os.path.join(I686, "setup.exe"), depot)
    write(os.path.join(depot, "setup.dat"), "[default]\ninifile=Teldar.ini\n")
    write(os.path.join(depot, "Teldar.ini"),
          "[default]\njre=jre/jre.exe\njretarget=runtime\nlaunch=launcher/launch.exe\ncopy1=launcher\n")
    shutil.copy(os.path.join(I686, "jrestub.exe"), os.path.join(depot, "jre", "jre.exe"))
    # The package sleeps before it writes: the racer tries meanwhile.
    write(os.path.join(depot, "jre", "jre.stub.ini"), "[stub]\nunpack_delay_ms=8000\n")
    shutil.copy(os.path.join(I686, "launcherstub.exe"), os.path.join(depot, "launcher", "launch.exe"))
    write(os.path.join(depot, "launcher", "launch.stub.ini"), f"[stub]\nexit_code={LAUNCHER_EXIT & 0xFFFFFFFF}\n")
    temp = os.path.join(root, "temp")
    os.makedirs(temp)
    report = os.path.join(root, "racer.txt")
    racer = subprocess.Popen([WINE, os.path.join(X64, "racer.exe"), "rename", windows_path(temp),
                              windows_path(os.path.join(depot, "jre", "jre.calls.txt")), " -d ", windows_path(report)],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run = Run(depot, "-quiet -wait -nomessage", temp)
    code = run.wait()
    racer.wait(timeout=300)
    run.keep("rename")
    got = {}
    if os.path.exists(report):
        with open(report) as f:
            got = dict(line.rstrip("\n").partition("=")[::2] for line in f)
    expect(got.get("error") == "32", f"the rename during the unpack gave {got}, not a sharing violation (32)")
    expect(code == LAUNCHER_EXIT, f"exit code {code}, expected the launcher's {LAUNCHER_EXIT}")


def check_sealed():
    depot = sample_depot("sealed")
    program = os.path.join(depot, "setup.exe")
    checker = sealing.make_checker(os.path.join(scratch, "sealed"), WINE, os.path.join(X64, "depotcheck.exe"))
    sealed = sealing.seal(SETUPBRAND, checker, depot, program, program)
    if not expect(sealed.returncode == 0, f"setupbrand --seal: exit {sealed.returncode}: {sealed.stderr}"):
        return
    changed = os.path.join(scratch, "sealed", "changed")
    shutil.copytree(depot, changed)
    with open(os.path.join(changed, "payload", "lib", "one.txt"), "ab") as f:
        f.write(b"!")
    for name, where, expected in (("sealed", depot, LAUNCHER_EXIT), ("sealed-changed", changed, -200)):
        run = Run(where, "-quiet -wait -nomessage", os.path.join(scratch, name, "temp"))
        code = run.wait()
        run.keep(name)
        records = run.records()
        staging = run.staging()
        launched = staging is not None and os.path.exists(os.path.join(staging, "launcher", "launcher.result.txt"))
        print(f"  {name}: exit {code} in {run.seconds:.1f} s", flush=True)
        expect(code == expected, f"{name}: exit code {code}, expected {expected}")
        expect(launched == (expected == LAUNCHER_EXIT), f"{name}: the launcher ran: {launched}")
        expect(value_of(records, "Startup::SRun::Start::jre-copy") is not None, f"{name}: no copy of the package")
        expect(staging is not None and not os.path.exists(os.path.join(staging, "~jre.exe")),
               f"{name}: the package's copy was left in the staging folder")
    wrong = f"{windows_path(changed)}\\payload\\lib\\one.txt does not match the sealed depot: it differs"
    expect(f"ERROR: Startup::SRun::Start::sealed depot={wrong}" in records, f"sealed-changed: no record {wrong!r}")


CHECKS = {"sample": check_sample, "nospace": check_nospace, "unpackfails": check_unpackfails,
          "sparse": check_sparse, "package": check_package, "lean": check_lean,
          "depotcheck": check_depotcheck, "planted": check_planted, "dialog": check_dialog,
          "rename": check_rename, "sealed": check_sealed}


def main():
    os.makedirs(RESULTS, exist_ok=True)
    started = time.time()
    # The prefix's server, persistent and up before any Wine program (one
    # that came first would start a server that ends whenever no program
    # runs), then its services, with no pipe attached.
    server = subprocess.Popen(["wineserver", "-f", "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    while server.poll() is None and time.time() - started < 300:
        try:
            if os.path.exists(os.path.join(os.readlink(f"/proc/{server.pid}/cwd"), "socket")):
                break
        except OSError:
            pass
        time.sleep(0.2)
    if not expect(server.poll() is None, f"the Wine server ended at its start (exit {server.returncode})"):
        return 1
    subprocess.run([WINE, "wineboot", "-i"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    # Wine closes its desktop a second after the last program on it has gone,
    # and starts it again for the next window; a Windows session's desktop
    # stays. The holder keeps it up until the server ends.
    holder = subprocess.Popen([WINE, HOLDER], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    print(f"i686 stage: Wine's session started in {time.time() - started:.0f} s", flush=True)
    names = sys.argv[3:] or list(CHECKS)
    for name in names:
        before, t0 = len(failures), time.time()
        print(f"i686 stage: {name}", flush=True)
        try:
            CHECKS[name]()
        except Exception as error:  # a check that breaks is a failure of its own, not the end
            expect(False, f"{name} broke: {error!r}")
        print(f"i686 stage: {name} {'ok' if len(failures) == before else 'FAILED'} "
              f"({time.time() - t0:.0f} s)", flush=True)
    subprocess.run(["wineserver", "-k"])
    holder.wait()
    server.wait()
    print(f"i686 stage: {len(names)} checks, {len(failures)} failures, {time.time() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
