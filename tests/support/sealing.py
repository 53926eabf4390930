"""Sealing a depot from a test: setupbrand --seal, with the depot check run by
a build's depotcheck.exe under Wine in the test's own prefix."""
import os
import stat
import subprocess


def make_checker(scratch, wine, depotcheck):
    """The checker setupbrand runs: depotcheck.exe under this Wine, the Linux
    paths it is given made Z:\\ paths (as the kit's wrapper does)."""
    path = os.path.join(scratch, "checker")
    with open(path, "w") as script:
        script.write(f"""#!/usr/bin/env python3
import subprocess, sys
args = sys.argv[1:]
at = args.index("--seal-manifest") + 1
args[at] = "Z:" + args[at].replace("/", "\\\\")
args[-1] = "Z:" + args[-1].replace("/", "\\\\")
sys.exit(subprocess.run([{wine!r}, {depotcheck!r}, *args], stdin=subprocess.DEVNULL).returncode)
""")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def seal(setupbrand, checker, depot, program, output, timeout=300):
    """setupbrand --seal DEPOT program output: the finished process."""
    return subprocess.run([setupbrand, "--seal", depot, program, output], capture_output=True, text=True,
                          env=dict(os.environ, BOOT_DEPOTCHECK=checker), timeout=timeout)
