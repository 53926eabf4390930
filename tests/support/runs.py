"""What the end-to-end tests share about a run under Wine: a path as the
Windows program sees it, the files a test writes, the log's records, and what
the stand-in launcher reports of its start, and how a test runs its cases."""
import os
import shutil
import subprocess
import tempfile
import time

# How long a run under Wine may take before a test gives up on it.
LIMIT_S = 120


def windows_path(path):
    """A Linux path as Wine's Z: drive shows it."""
    return "Z:" + path.replace("/", "\\")


def write(path, content, newline="\r\n"):
    """Writes bytes as they are, or text as UTF-8 with Windows line ends; makes the folders first."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(content, bytes):
        with open(path, "wb") as f:
            f.write(content)
    else:
        with open(path, "w", encoding="utf-8", newline=newline) as f:
            f.write(content)


def records(log, encoding="latin-1"):
    """The log's record lines (none when there is no log), decoded strictly by encoding."""
    if not os.path.exists(log):
        return []
    with open(log, "rb") as f:
        text = f.read().decode(encoding)
    return [line.rstrip("\r") for line in text.split("\n") if line.startswith(("INFO:", "ERROR:", "WARNING:"))]


def launcher_result(staging):
    """What the stand-in launcher wrote of its start (launcher\\launch.result.txt in the
    staging folder), key to value; empty when it has written nothing."""
    return read_pairs(os.path.join(staging, "launcher", "launch.result.txt"))


def read_pairs(path):
    """A file of key=value lines, as a dict; empty when there is no such file."""
    pairs = {}
    if not os.path.exists(path):
        return pairs
    with open(path, "rb") as f:
        for line in f.read().decode("utf-8", "replace").split("\n"):
            key, _, value = line.rstrip("\r").partition("=")
            pairs[key] = value
    return pairs


def finish(process, code_file, limit=LIMIT_S):
    """The full exit code that guirun.exe wrote once the process ended; None
    when it did not end in time (it is then killed)."""
    try:
        process.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None
    with open(code_file) as f:
        return int(f.read())


def wait_for(predicate, limit=LIMIT_S, every=0.01):
    """The predicate's first true value, asked every `every` seconds; None after limit seconds."""
    end = time.time() + limit
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(every)
    return None


def fnv(path):
    """FNV-1a (64-bit) of a file, as the stand-in launcher reports its own (self.fnv)."""
    value = 14695981039346656037
    with open(path, "rb") as f:
        for byte in f.read():
            value = ((value ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


def run_cases(prefix, cases):
    """Runs each (name, case) in one scratch folder under the temporary folder:
    a case takes the folder and returns its problems (an exception it raises is
    one). Prints a line for each case and keeps the files when any case failed.
    The exit status: 0, or 1 when a case failed."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    failed = False
    for name, case in cases:
        start = time.time()
        try:
            problems = case(scratch)
        except Exception as error:  # noqa: BLE001 - reported, and the files kept
            problems = [f"{type(error).__name__}: {error}"]
        print(f"{name}: {'ok' if not problems else 'FAILED: ' + '; '.join(problems)} ({time.time() - start:.1f} s)")
        failed = failed or bool(problems)
    if failed:
        print(f"files kept in {scratch}")
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    return 0
