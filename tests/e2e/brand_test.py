#!/usr/bin/env python3
"""setupbrand as a depot author uses it: the real setup.exe of both builds
branded by the native tool, then read back and run under Wine.

- the version texts read back through Windows' own version.dll (verprobe.exe);
- the branded program logs to the new folder under the user's application data;
- every section but the resources and the relocations keeps its bytes, and the
  relocations theirs; branding twice gives the same bytes;
- the tool's refusals (a picture of the wrong size, a signed program, a log
  folder that climbs out) leave no file and say why;
- it writes only the file it names: a link planted at the output is refused,
  and one planted at the name it once wrote first is not followed.

usage: brand_test.py <wine loader> <setupbrand> <bin dir> <verprobe.exe>
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from runs import windows_path  # noqa: E402

WINE, SETUPBRAND, BIN, VERPROBE = sys.argv[1:5]
PRODUCT = "Zażółć Quill"


def brand(*args, check=True):
    result = subprocess.run([SETUPBRAND, *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"setupbrand {args} failed: {result.stderr}")
    return result


def sections(path):
    """Name to (virtual address, virtual size, raw bytes) of each section."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 60)[0]
    count, optional = struct.unpack_from("<H12xH", data, pe + 6)
    table = pe + 24 + optional
    found = {}
    for i in range(count):
        name, vsize, va, raw, offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
        found[name.rstrip(b"\0").decode()] = (va, vsize, data[offset:offset + raw])
    return found


def bmp(width, height):
    """A 24-bit bottom-up BMP of the given size with a colour pattern."""
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256))
        pixels += row + bytes(stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def version_texts(program, scratch):
    out = os.path.join(scratch, "version.txt")
    subprocess.run([WINE, VERPROBE, windows_path(program), windows_path(out)], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    with open(out, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def version_texts_read_back(scratch):
    original = os.path.join(BIN, "setup.exe")
    branded = os.path.join(scratch, "branded.exe")
    brand("--company", "Acme Sp. z o.o.", f"--product={PRODUCT}", "--description", "Quill — Setup",
          "--copyright", "© 2026 Acme Sp. z o.o.", "--product-version", "3.2.1.4711", original, branded)
    before = version_texts(original, scratch)
    after = version_texts(branded, scratch)
    expected = dict(before, CompanyName="Acme Sp. z o.o.", ProductName=PRODUCT, FileDescription="Quill — Setup",
                    LegalCopyright="© 2026 Acme Sp. z o.o.", ProductVersion="3.2.1.4711")
    expected["Fixed.ProductVersion"] = "3.2.1.4711"
    assert after == expected, (after, expected)
    # Three numbers: the fixed version's fourth is 0.
    brand("--product-version", "3.2.1", original, branded)
    after = version_texts(branded, scratch)
    assert after["ProductVersion"] == "3.2.1" and after["Fixed.ProductVersion"] == "3.2.1.0", after
    # The Bootstrap's own version stays what it is.
    assert after["FileVersion"] == before["FileVersion"] and after["Fixed.FileVersion"] == before["Fixed.FileVersion"]


def logs_to_the_new_folder(scratch):
    depot = os.path.join(scratch, "depot")
    os.makedirs(depot)
    branded = os.path.join(depot, "setup.exe")
    brand("--log-folder", "Acme\\Zażółć Quill", os.path.join(BIN, "setup.exe"), branded)
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    folders = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Acme"))
    for folder in folders:
        shutil.rmtree(folder)
    # No setup data file: the run fails at once, after it has logged.
    code = subprocess.run([WINE, branded, "-quiet", "-nomessage"], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode
    assert code == (-200) & 0xFF, code
    logs = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Acme", "Zażółć Quill",
                                  "setup_*.log"))
    assert len(logs) == 1, logs
    with open(logs[0], encoding="utf-8") as f:
        text = f.read()
    assert "\\AppData\\Local\\Acme\\Zażółć Quill\n" in text.replace("\r\n", "\n"), text
    assert "INFO: CStartupApp::ExitInstance=-200" in text, text
    shutil.rmtree(os.path.dirname(os.path.dirname(logs[0])))


def code_is_untouched_and_output_reproducible(scratch):
    splash = os.path.join(scratch, "splash.bmp")
    with open(splash, "wb") as f:
        f.write(bmp(450, 300))
    icon = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "setup.ico")
    for build in (BIN, os.path.join(BIN, "..", "i686")):
        original = os.path.join(build, "setup.exe")
        if not os.path.exists(original):
            print(f"(no {original}: that build is not there)")
            continue
        args = ["--splash", splash, "--icon", icon, "--caption", "Zażółć Setup", "--box-caption", "Zażółć",
                "--log-folder", "Acme\\Quill", "--company", "Acme", "--product", "Quill",
                "--description", "Quill Setup", "--product-version", "1.2.3", original]
        first, second = os.path.join(scratch, "first.exe"), os.path.join(scratch, "second.exe")
        brand(*args, first)
        brand(*args, second)
        with open(first, "rb") as a, open(second, "rb") as b:
            assert a.read() == b.read(), f"two brandings of {original} differ"
        before, after = sections(original), sections(first)
        assert list(before) == list(after), (list(before), list(after))
        for name, (va, vsize, raw) in before.items():
            if name == ".rsrc":
                continue
            if name == ".reloc":
                assert after[name][2] == raw, "the relocations changed"
                continue
            assert after[name] == (va, vsize, raw), f"{name} of {original} changed"


def refusals_say_why_and_write_nothing(scratch):
    original = os.path.join(BIN, "setup.exe")
    out = os.path.join(scratch, "out.exe")
    small = os.path.join(scratch, "small.bmp")
    with open(small, "wb") as f:
        f.write(bmp(40, 30))
    signed = os.path.join(scratch, "signed.exe")
    with open(original, "rb") as f:
        data = bytearray(f.read())
    pe = struct.unpack_from("<I", data, 60)[0]
    directories = pe + 24 + (112 if struct.unpack_from("<H", data, pe + 24)[0] == 0x20B else 96)
    struct.pack_into("<II", data, directories + 4 * 8, len(data), 16)
    data += bytes(16)
    with open(signed, "wb") as f:
        f.write(data)
    cases = [
        (["--splash", small, original, out], 1, "is 40 x 30 pixels; the dialog needs 450 x 300 pixels"),
        (["--caption", "x", signed, out], 1, "it is signed: brand the unsigned program, then sign the branded one"),
        (["--log-folder", "..\\Windows", original, out], 2, "--log-folder '..\\Windows': it holds '..'"),
        (["--log-folder=C:\\Acme", original, out], 2, "it holds a ':'"),
        (["--log-folder", "Acme\\CON", original, out], 2, "it holds a device name (CON)"),
        (["--caption", "x", os.path.join(scratch, "missing.exe"), out], 1, "No such file or directory"),
        (["--icon", original, original, out], 1, "it is not an ICO file"),
        ([original], 2, "give the program to brand and the file to write"),
    ]
    for args, code, message in cases:
        result = brand(*args, check=False)
        assert result.returncode == code and message in result.stderr, (args, result.returncode, result.stderr)
        assert not os.path.exists(out) and not glob.glob(out + ".*"), args
    for flag, text in (("--help", "usage: setupbrand"), ("--version", "setupbrand ")):
        result = brand(flag)
        assert result.stdout.startswith(text), result.stdout


def links_at_the_output_are_not_followed(scratch):
    original = os.path.join(BIN, "setup.exe")
    victim = os.path.join(scratch, "victim")
    with open(victim, "w") as f:
        f.write("precious\n")
    os.chmod(victim, 0o644)
    out = os.path.join(scratch, "out.exe")
    os.symlink(victim, out)
    result = brand("--caption", "x", original, out, check=False)
    assert result.returncode == 1 and "a link; name the file itself" in result.stderr, result.stderr
    assert os.path.islink(out)
    os.remove(out)
    os.symlink(victim, out + ".partial")
    brand("--caption", "x", original, out)
    assert not os.path.islink(out) and os.path.getsize(out) > 0
    assert os.stat(out).st_mode & 0o777 == os.stat(original).st_mode & 0o777
    with open(victim) as f:
        assert f.read() == "precious\n"
    assert os.stat(victim).st_mode & 0o777 == 0o644, "the link's target was made executable"
    assert sorted(os.listdir(scratch)) == ["out.exe", "out.exe.partial", "victim"], os.listdir(scratch)


def main():
    for check in (version_texts_read_back, logs_to_the_new_folder, code_is_untouched_and_output_reproducible,
                  refusals_say_why_and_write_nothing, links_at_the_output_are_not_followed):
        scratch = tempfile.mkdtemp(prefix="brand_")
        try:
            check(scratch)
        except AssertionError as failure:
            print(f"FAILED {check.__name__}: {failure}")
            print(f"(files kept in {scratch})")
            return 1
        shutil.rmtree(scratch, ignore_errors=True)
        print("ok:", check.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
