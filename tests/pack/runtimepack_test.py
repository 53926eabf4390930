#!/usr/bin/env python3
"""Runtime packages made by runtimepack (natively and the Windows packer under
Wine) and run as the Bootstrap runs them: the x86_64 package's size query and
unpack (signed too), a quiet run of the real setup.exe on a depot that carries
one, damaged and hostile packages, bad source folders and full disks, and the
tools' own answers (--version, --help, --list, --test, --exclude).

usage: runtimepack_test.py <wine loader> <bin dir> <native runtimepack> <guirun.exe> <check>
Exit 77 (skipped) when the check needs what this run lacks (the small volume).
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import packformat  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from trees import content_bytes, snapshot  # noqa: E402

WINE, BIN, NATIVE_PACKER, GUIRUN, CHECK = sys.argv[1:6]
STUB = os.path.join(BIN, "runtimestub.exe")
failures = []


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def wine(*args, cwd=None):
    return subprocess.run([WINE, *args], capture_output=True, cwd=cwd, stdin=subprocess.DEVNULL)


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)



def make_tree(root, large=2_000_000):
    """A small runtime-like tree: nested folders, empty ones, an empty file,
    a name with a blank, a non-ASCII name, a few hundred small files and a
    large file (several of the package's 4 MiB frames when asked)."""
    write(os.path.join(root, "release"), b'JAVA_VERSION="17"\n')
    write(os.path.join(root, "bin", "java.txt"), b"java " * 1000)
    write(os.path.join(root, "lib", "modules"), os.urandom(300_000) + b"m" * large + os.urandom(1000))
    for n in range(400):
        write(os.path.join(root, "legal", "small", f"notice{n:03}.txt"), b"notice %d\n" % (n * n))
    write(os.path.join(root, "lib", "empty.dat"), b"")
    write(os.path.join(root, "lib", "security", "java policy"), b"grant {};\n")
    write(os.path.join(root, "legal", "caf\u00e9.txt"), b"license\n")
    os.makedirs(os.path.join(root, "lib", "ext"))
    os.makedirs(os.path.join(root, "conf", "empty", "deeper"))



def pack_native(src, out, *extra):
    return subprocess.run([NATIVE_PACKER, "--arch", "x86_64", *extra, src, out], capture_output=True)


def check_pack_and_unpack(work):
    src = os.path.join(work, "src")
    make_tree(src, large=9_000_000)
    expected = snapshot(src)
    size = content_bytes(src)

    native = os.path.join(work, "native.exe")
    made = pack_native(src, native)  # the stub found in the build tree
    expect(made.returncode == 0, f"native packer: {made.stderr!r}")
    windows = os.path.join(work, "windows.exe")
    made = wine(os.path.join(BIN, "runtimepack.exe"), "--arch", "x86_64", windows_path(src), windows_path(windows))
    expect(made.returncode == 0, f"Windows packer: {made.stderr!r}")

    for package in (native, windows):
        name = os.path.basename(package)
        reply = wine(package, "-z")
        expect(reply.returncode == 0 and reply.stdout == f"size={size}\r\n".encode(),
               f"{name} -z: {reply.returncode} {reply.stdout!r}")
        target = os.path.join(work, f"out of {name}", "rt")
        # As the Bootstrap asks: "<package>" -d "<folder>", the folder with a blank.
        done = wine(package, "-d", windows_path(target))
        expect(done.returncode == 0 and done.stderr == b"", f"{name} -d: {done.returncode} {done.stderr!r}")
        expect(snapshot(target) == expected, f"{name}: the unpacked tree differs from the source")
        verified = wine(package, "-t")
        expect(verified.returncode == 0, f"{name} -t: {verified.stdout!r} {verified.stderr!r}")
        # Unpacking again over the same folder replaces the files.
        done = wine(package, "-d", windows_path(target))
        expect(done.returncode == 0 and snapshot(target) == expected, f"{name}: a second unpack differs")


def make_certificate(work):
    """A throwaway self-signed code-signing certificate as PKCS#12, and its password."""
    pki = os.path.join(work, "pki")
    os.makedirs(pki)
    password = "throwaway-" + os.urandom(8).hex()
    key, pem, p12 = (os.path.join(pki, n) for n in ("sign.key", "sign.pem", "sign.p12"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Vorn Test Signing/O=Vorn", "-addext", "extendedKeyUsage=codeSigning",
                    "-keyout", key, "-out", pem], check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", pem, "-passout", "pass:" + password,
                    "-out", p12], check=True, capture_output=True)
    return p12, password


def check_signed(work):
    """A package signed after packing still answers its size and unpacks: the
    stub finds its trailer before the certificate table."""
    if not shutil.which("osslsigncode") or not shutil.which("openssl"):
        sys.exit(77)
    src = os.path.join(work, "src")
    write(os.path.join(src, "release"), b'JAVA_VERSION="17"\n')
    write(os.path.join(src, "bin", "java.txt"), bytes(range(256)) * 40)
    os.makedirs(os.path.join(src, "lib", "empty"))
    expected = snapshot(src)
    package = os.path.join(work, "runtime.exe")
    made = pack_native(src, package)
    expect(made.returncode == 0, f"native packer: {made.stderr!r}")
    with open(package, "rb") as f:
        unsigned_size = len(f.read())

    p12, password = make_certificate(work)
    sign = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "sign.sh")
    signed = subprocess.run(["bash", sign, "--pkcs12", p12, package], capture_output=True,
                            env={**os.environ, "BOOT_SIGN_PASSWORD": password})
    expect(signed.returncode == 0, f"sign.sh: {signed.returncode} {signed.stderr!r}")
    with open(package, "rb") as f:
        data = f.read()
    expect(len(data) > unsigned_size and not data.endswith(b"RTPKTAIL"), "the package was not signed")

    reply = wine(package, "-z")
    expect(reply.returncode == 0 and reply.stdout == f"size={content_bytes(src)}\r\n".encode(),
           f"signed -z: {reply.returncode} {reply.stdout!r} {reply.stderr!r}")
    target = os.path.join(work, "out", "rt")
    done = wine(package, "-d", windows_path(target))
    expect(done.returncode == 0 and done.stderr == b"", f"signed -d: {done.returncode} {done.stderr!r}")
    expect(snapshot(target) == expected, "signed: the unpacked tree differs from the source")


def check_setup_run(work):
    src = os.path.join(work, "src")
    make_tree(src)
    depot = os.path.join(work, "my depot")  # the size query's unquoted path holds a blank
    os.makedirs(os.path.join(depot, "launcher"))
    shutil.copy(os.path.join(BIN, "setup.exe"), depot)
    shutil.copy(os.path.join(BIN, "launcherstub.exe"), os.path.join(depot, "launcher", "launch.exe"))
    write(os.path.join(depot, "setup.dat"), b"[default]\r\ninifile=Teldar.ini\r\n")
    write(os.path.join(depot, "Teldar.ini"),
          b"[default]\r\njre=jre/win/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n")
    os.makedirs(os.path.join(depot, "jre", "win"))
    made = pack_native(src, os.path.join(depot, "jre", "win", "jre.exe"))
    expect(made.returncode == 0, f"packer: {made.stderr!r}")

    temp = os.path.join(work, "temp")
    os.makedirs(temp)
    log = os.path.join(work, "setup.log")
    exit_file = os.path.join(work, "exit.txt")
    command = (f'"{windows_path(depot)}\\setup.exe" -quiet -wait -templocation "{windows_path(temp)}" '
               f'-applogloc "{windows_path(log)}"')
    subprocess.run([WINE, GUIRUN, windows_path(exit_file)], env={**os.environ, "GUIRUN_CMD": command},
                   stdin=subprocess.DEVNULL, capture_output=True)
    with open(exit_file) as f:
        code = f.read().strip()
    expect(code == "0", f"setup.exe exit code {code}")
    staging = [os.path.join(temp, d) for d in os.listdir(temp) if d.startswith("_setup")]
    expect(len(staging) == 1, f"staging folders: {staging}")
    if staging:
        expect(snapshot(os.path.join(staging[0], "runtime")) == snapshot(src), "the staged runtime differs")
    with open(log, encoding="latin-1") as f:
        text = f.read()
    expect(f"INFO: Startup::SRun::Start::Jresize={content_bytes(src)}" in text, "the logged size is not the tree's")
    expect("INFO: ExeProc::ExeandWait::GetExitCodeProcess=0" in text, "the unpack did not end with 0")


def hostile_packages():
    """(what, package bytes, request, expected exit code)."""
    with open(STUB, "rb") as f:
        stub = f.read()
    content = b"runtime " * 5000
    good = [("folder", "lib"), ("file", "lib/modules", content), ("file", "release", b"17\n")]
    frames = packformat.frames_of(good)
    whole = packformat.package(stub, good, frames=frames)
    index_at = len(whole) - 32 - len(packformat.encode_entries(good)) - 4 - 8 * len(frames)
    data, size = frames[0]
    cases = [
        ("cut short", whole[: len(stub) + 100], 2),
        ("cut inside the trailer", whole[:-5], 2),
        ("a flipped byte in the data", flip(whole, len(stub) + len(data) // 2), 2),
        ("a flipped byte in the index", flip(whole, index_at + 10), 2),
        ("a file's checksum", packformat.package(stub, good, crcs={"release": 1}), 2),
        ("a size that lies", packformat.package(stub, good, sizes={"lib/modules": 1 << 50}), 2),
        ("a frame's size that lies", packformat.package(stub, good, table=[(len(data), size + 1)]), 2),
        ("a frame that is not zstd", packformat.package(stub, good, frames=[(b"\0" * len(data), size)]), 2),
        ("a frame count that lies", packformat.package(stub, good, table=[(len(data), size)] * 1000), 2),
        ("a package of the first format", packformat.package_v1(stub, good), 2),
    ]
    for path in ["../evil.txt", "lib/../../evil.txt", "/tmp/evil.txt", "C:/evil.txt", "Z:evil.txt",
                 "lib\\..\\..\\evil.txt", "lib/CON"]:
        cases.append((f"the path {path}", packformat.package(stub, [("file", "fine.txt", b"x"),
                                                                     ("file", path, b"evil")]), 2))
    cases.append(("a name that is not UTF-8", packformat.package(stub, [("file", "fine.txt", b"x"),
                                                                         ("file", b"caf\xe9.txt", b"x")]), 2))
    # Names Windows takes for one, in both formats: refused before any write.
    for first, second in [("lib/A.txt", "lib/a.txt"), ("\u03a9.cfg", "\u03c9.cfg")]:
        twins = [("folder", "lib"), ("file", first, b"one"), ("file", second, b"two")]
        cases.append((f"the twins {first} and {second}", packformat.package(stub, twins), 2))
        cases.append((f"the twins {first} and {second} (first format)", packformat.package_v1(stub, twins), 2))
    return cases


def flip(data, at):
    return data[:at] + bytes([data[at] ^ 0x10]) + data[at + 1:]


def check_bad_packages(work):
    for n, (what, data, code) in enumerate(hostile_packages()):
        case = os.path.join(work, f"case{n}")
        package = os.path.join(case, "jre.exe")
        write(package, data)
        target = os.path.join(case, "out", "rt")
        done = wine(package, "-d", windows_path(target))
        expect(done.returncode == code, f"{what}: exit {done.returncode}, not {code}")
        expect(done.stderr.startswith(b"runtime package: "), f"{what}: message {done.stderr!r}")
        if what.startswith("the twins") or what.startswith("a name that"):
            expect(not os.path.exists(os.path.join(case, "out")), f"{what}: wrote {snapshot(case)}")
        if what.startswith("the twins") and "first format" not in what:
            first, second = what[len("the twins "):].split(" and ")
            expect(first.encode() in done.stderr and second.encode() in done.stderr,
                   f"{what}: the message does not name both: {done.stderr!r}")
            for mode in ("--list", "--test"):
                read = subprocess.run([NATIVE_PACKER, mode, package], capture_output=True)
                expect(read.returncode == 1 and first.encode() in read.stderr and second.encode() in read.stderr,
                       f"{what}: runtimepack {mode}: {read.returncode} {read.stderr!r}")
        if what.startswith("a name that"):
            # Shown as every tool of the kit shows a name: the byte that is not UTF-8 as \xHH.
            expect(b"caf\\xE9.txt" in done.stderr, f"{what}: the name is not shown escaped: {done.stderr!r}")
        if what.startswith("the path"):
            expect(done.stderr.rstrip().endswith(b" at " + what[len("the path "):].encode()),
                   f"{what}: the message does not name the entry: {done.stderr!r}")
        # Nothing ever lands outside the target; nothing at all for a bad index.
        outside = [p for p in snapshot(case) if not p.startswith("out") and p != "jre.exe"]
        expect(outside == [], f"{what}: wrote outside the target: {outside}")
        expect(not os.path.exists("/tmp/evil.txt"), f"{what}: wrote /tmp/evil.txt")
        files = [p for p, c in snapshot(os.path.join(case, "out")).items() if c is not None]
        expect(all(snapshot(os.path.join(case, "out"))[p] in (b"17\n", b"runtime " * 5000) for p in files),
               f"{what}: a damaged file was left: {files}")
        size = wine(package, "-z")
        if "data" not in what and "checksum" not in what and "not zstd" not in what:
            expect(size.returncode == code and b"size=" not in size.stdout + size.stderr,
                   f"{what}: the size query answered {size.returncode} {size.stdout!r}")


def check_bad_sources(work):
    src = os.path.join(work, "src")
    write(os.path.join(src, "release"), b"17\n")
    os.makedirs(os.path.join(src, "lib", "a"))
    os.symlink(os.path.join(src, "lib"), os.path.join(src, "lib", "a", "up"))
    out = os.path.join(work, "jre.exe")
    made = pack_native(src, out)
    expect(made.returncode == 1 and b"lib/a/up: a folder link loops back to lib" in made.stderr,
           f"a loop of folder links: {made.returncode} {made.stderr!r}")
    expect(not os.path.exists(out) and not glob.glob(glob.escape(out) + ".*"), "a package was left behind")
    os.remove(os.path.join(src, "lib", "a", "up"))
    os.symlink(os.path.join(src, "gone"), os.path.join(src, "lib", "dangling"))
    made = pack_native(src, out)
    expect(made.returncode == 1 and b"cannot read lib/dangling" in made.stderr
           and b"--exclude lib/dangling" in made.stderr, f"a dangling link: {made.returncode} {made.stderr!r}")
    # Left out, as the message says (and a name pattern at any depth too).
    made = pack_native(src, out, "--exclude", "lib/dangling", "--exclude", "rel*")
    expect(made.returncode == 0, f"--exclude: {made.returncode} {made.stderr!r}")
    listed = subprocess.run([NATIVE_PACKER, "--list", out], capture_output=True)
    expect(listed.returncode == 0 and b"dangling" not in listed.stdout and b"release" not in listed.stdout
           and b"lib/a/" in listed.stdout, f"--list after --exclude: {listed.stdout!r}")
    os.remove(out)
    made = pack_native(src, out, "--stub", os.path.join(BIN, "setup.exe"), "--arch", "i686")
    expect(made.returncode == 1 and b"is not an i686 program" in made.stderr, f"a stub of the wrong machine: {made.stderr!r}")
    made = pack_native(src, out, "--bogus")
    # What was wrong and where the options are, not the whole usage text again.
    expect(made.returncode == 2 and b"unknown option --bogus" in made.stderr and b"--help" in made.stderr
           and b"usage:" not in made.stderr, f"an unknown option: {made.stderr!r}")


def check_tool_answers(work):
    """--version and --help of the packer and of a package; --list and --test
    of packages of both formats natively; progress lines when not a terminal."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")) as f:
        version = re.search(r"project\(Bootstrap VERSION ([0-9.]+)", f.read()).group(1)
    src = os.path.join(work, "src")
    make_tree(src)
    files = sum(1 for c in snapshot(src).values() if c is not None)
    package = os.path.join(work, "jre.exe")
    made = pack_native(src, package, "--level", "3")
    expect(made.returncode == 0, f"packer: {made.stderr!r}")
    steps = made.stderr.decode().splitlines()
    expect(len(steps) == 2 and f"{files} files" in steps[0] and "zstd level 3" in steps[1],
           f"progress off a terminal: {steps}")
    quiet = pack_native(src, package, "--quiet")
    expect(quiet.returncode == 0 and quiet.stderr == b"", f"--quiet: {quiet.stderr!r}")

    for program in ([NATIVE_PACKER], [WINE, os.path.join(BIN, "runtimepack.exe")], [WINE, package]):
        answer = subprocess.run([*program, "--version"], capture_output=True, stdin=subprocess.DEVNULL)
        expect(answer.returncode == 0 and version.encode() in answer.stdout,
               f"{program[-1]} --version: {answer.returncode} {answer.stdout!r}")
        answer = subprocess.run([*program, "--help"], capture_output=True, stdin=subprocess.DEVNULL)
        expect(answer.returncode == 0 and (b"-z" in answer.stdout or b"--list" in answer.stdout),
               f"{program[-1]} --help: {answer.returncode} {answer.stdout!r}")

    with open(STUB, "rb") as f:
        stub = f.read()
    entries = [("folder", "lib"), ("file", "lib/modules", b"m" * 10000), ("file", "release", b"17\n")]
    old = os.path.join(work, "old.exe")
    write(old, packformat.package_v1(stub, entries))
    for name, path, count in (("format 2", package, files), ("format 1", old, 2)):
        listed = subprocess.run([NATIVE_PACKER, "--list", path], capture_output=True)
        expect(listed.returncode == 0 and f"{count} files".encode() in listed.stdout
               and name.encode() in listed.stdout, f"--list {name}: {listed.returncode} {listed.stdout[-200:]!r}")
        tested = subprocess.run([NATIVE_PACKER, "--test", path], capture_output=True)
        expect(tested.returncode == 0 and tested.stdout.startswith(b"ok: "), f"--test {name}: {tested.stdout!r}")
    with open(package, "rb") as f:
        data = f.read()
    damaged = os.path.join(work, "damaged.exe")
    write(damaged, flip(data, len(stub) + 1000))
    tested = subprocess.run([NATIVE_PACKER, "--test", damaged], capture_output=True)
    expect(tested.returncode == 1 and b"damaged" in tested.stderr, f"--test of a damaged package: {tested.stderr!r}")


def check_links(work):
    """The package runs elevated in a folder others may have reached first: a
    link planted where it writes (a folder link below the target, the target
    itself a link, a file with a second name) ends the unpack with exit 2, and
    nothing is written through it."""
    src = os.path.join(work, "src")
    make_tree(src, large=1000)
    package = os.path.join(work, "jre.exe")
    made = pack_native(src, package)
    expect(made.returncode == 0, f"packer: {made.stderr!r}")
    victim_content = b"an administrator's file\n"
    cases = {
        "folder link below the target": lambda target, outside: os.symlink(outside, os.path.join(target, "lib")),
        "the target itself a link": lambda target, outside: (os.rmdir(target), os.symlink(outside, target)),
        "a file with a second name": lambda target, outside: os.link(os.path.join(outside, "victim"),
                                                                     os.path.join(target, "release")),
        "an existing file that is a link": lambda target, outside: (
            os.makedirs(os.path.join(target, "bin")),
            os.symlink(os.path.join(outside, "victim"), os.path.join(target, "bin", "java.txt"))),
    }
    for what, plant in cases.items():
        root = os.path.join(work, what.replace(" ", "_"))
        target, outside = os.path.join(root, "rt"), os.path.join(root, "outside")
        os.makedirs(target)
        os.makedirs(outside)
        write(os.path.join(outside, "victim"), victim_content)
        plant(target, outside)
        done = wine(package, "-d", windows_path(target))
        expect(done.returncode == 2, f"{what}: exit {done.returncode}, not 2 ({done.stderr!r})")
        expect(b"in the way" in done.stderr, f"{what}: {done.stderr!r}")
        expect(sorted(os.listdir(outside)) == ["victim"], f"{what}: written through it: {os.listdir(outside)}")
        with open(os.path.join(outside, "victim"), "rb") as f:
            expect(f.read() == victim_content, f"{what}: the file behind the second name was changed")


def check_race(work):
    """A same-user process swaps a folder the stub made for a link while the
    stub writes into it (the test build of the stub pauses before an entry
    when asked): nothing is written where the link leads; the stub either
    refuses (exit 2) or finishes in the folder it made and holds."""
    src = os.path.join(work, "src")
    write(os.path.join(src, "release"), b"17\n")
    for n in range(200):
        write(os.path.join(src, "lib", f"f{n:03}.txt"), b"file %d\n" % n)
    write(os.path.join(src, "lib", "zz", "last.txt"), b"last\n")  # its folder is made after the swap
    package = os.path.join(work, "jre.exe")
    made = pack_native(src, package, "--stub", os.path.join(BIN, "runtimestub_paused.exe"))
    expect(made.returncode == 0, f"packer: {made.stderr!r}")
    target, outside, flag = (os.path.join(work, n) for n in ("rt", "outside", "paused"))
    os.makedirs(outside)
    env = {**os.environ, "RUNTIMESTUB_PAUSE_AT": "lib/f100.txt", "RUNTIMESTUB_PAUSE_FLAG": windows_path(flag)}
    stub = subprocess.Popen([WINE, package, "-d", windows_path(target)], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for _ in range(3000):
        if os.path.exists(flag) or stub.poll() is not None:
            break
        time.sleep(0.02)
    expect(os.path.exists(flag), "the stub did not pause before lib/f100.txt")
    # lib holds 100 files now: moved aside within the target, a link to outside in its place.
    os.rename(os.path.join(target, "lib"), os.path.join(target, "lib.moved"))
    os.symlink(outside, os.path.join(target, "lib"))
    if os.path.exists(flag):
        os.remove(flag)
    _, err = stub.communicate(timeout=120)
    expect(os.listdir(outside) == [], f"written through the link: {sorted(os.listdir(outside))[:5]}")
    expect(stub.returncode in (0, 2), f"exit {stub.returncode} ({err!r})")
    if stub.returncode == 0:
        moved = snapshot(os.path.join(target, "lib.moved"))
        expect(moved == snapshot(os.path.join(src, "lib")), "the held folder did not get every file")


def check_full_disk(work):
    volume = os.environ.get("BOOT_SMALL_VOLUME")
    if not volume:
        print("no small volume mounted for this run")
        sys.exit(77)
    linux_volume = volume[2:].replace("\\", "/")
    for entry in os.listdir(linux_volume):
        shutil.rmtree(os.path.join(linux_volume, entry), ignore_errors=True)
    try:
        src = os.path.join(work, "src")
        write(os.path.join(src, "release"), b"17\n")
        write(os.path.join(src, "lib", "modules"), os.urandom(6 << 20))  # more than the volume holds
        package = os.path.join(work, "jre.exe")
        made = pack_native(src, package)
        expect(made.returncode == 0, f"packer: {made.stderr!r}")

        target = os.path.join(linux_volume, "rt")
        done = wine(package, "-d", windows_path(target))
        expect(done.returncode == 4, f"unpack on a full disk: exit {done.returncode}")
        expect(b"the disk is full" in done.stderr, f"unpack on a full disk: {done.stderr!r}")
        left = snapshot(target)
        expect("lib/modules" not in left and set(left) <= {"release", "lib"},
               f"a partial file was left: {sorted(left)}")

        # The packer on a full disk: a clear failure and no half package.
        out = os.path.join(linux_volume, "jre.exe")
        made = pack_native(src, out)
        expect(made.returncode == 1 and b"cannot write" in made.stderr, f"packer on a full disk: {made.stderr!r}")
        expect(not os.path.exists(out) and not glob.glob(glob.escape(out) + ".*"), "the packer left a half package")
    finally:
        for entry in os.listdir(linux_volume):
            path = os.path.join(linux_volume, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)


def main():
    work = tempfile.mkdtemp(prefix="runtimepack-")
    try:
        globals()["check_" + CHECK](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
