"""The guides' commands, run as a reader would run them, so that the guides
cannot rot.

Every fenced block whose info string starts with `sh` in docs/ is a command
block. Each guide's blocks run in order, as one bash script stopped by the
first failing command, in a scratch home folder (HOME points there) that
holds the release archive of scripts/release.sh and nothing else: what a guide
signs with, it makes with the kit's own commands. A word
after `sh` marks a block that is not run, and why:
  network      it downloads (apt-get install, a time-stamp server)
  source-tree  it runs in the source tree; the test command runs it itself
  setupbrand   it needs setupbrand, and this kit has none (run when it has)
The blocks not run are listed.

    guide_test.py <source tree>
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

NOT_RUN = {
    "network": "needs the network",
    "source-tree": "runs in the source tree (the test command runs it itself)",
}


def command_blocks(path):
    """(line, marks, text) of every sh block of a markdown file."""
    blocks = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        opening = re.match(r"^```(\S*)\s*(.*)$", lines[i])
        if not opening:
            i += 1
            continue
        start = i
        i += 1
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            sys.exit(f"FAIL: {path}:{start + 1}: a fenced block that is never closed")
        i += 1
        if opening.group(1) == "sh":
            blocks.append((start + 1, opening.group(2).split(), "\n".join(body)))
    return blocks


def main():
    source = os.path.realpath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="kit-guides.")
    try:
        release = os.path.join(scratch, "release")
        made = subprocess.run(["bash", os.path.join(source, "scripts", "release.sh"), "--out", release],
                              capture_output=True, text=True)
        if made.returncode != 0:
            sys.exit(f"FAIL: release.sh: {made.stdout}{made.stderr}")
        archive = glob.glob(os.path.join(release, "bootstrap-kit-*.tar.gz"))[0]
        has_setupbrand = os.path.isdir(os.path.join(source, "tools", "setupbrand"))

        guides = sorted(glob.glob(os.path.join(source, "docs", "**", "*.md"), recursive=True))
        not_run = []
        ran = 0
        for guide in guides:
            name = os.path.relpath(guide, source)
            script = ["set -euo pipefail"]
            for line, marks, text in command_blocks(guide):
                reasons = [NOT_RUN[m] for m in marks if m in NOT_RUN]
                if "setupbrand" in marks and not has_setupbrand:
                    reasons.append("needs setupbrand, which this tree does not build")
                unknown = [m for m in marks if m not in NOT_RUN and m != "setupbrand"]
                if unknown:
                    sys.exit(f"FAIL: {name}:{line}: unknown mark {' '.join(unknown)}")
                if reasons:
                    not_run.append(f"{name}:{line}: {'; '.join(reasons)}: {text.splitlines()[0]}")
                    continue
                script.append(f"echo '== {name}:{line}'")
                script.append(text)
                ran += 1
            if len(script) == 1:
                continue
            home = os.path.join(scratch, "home-" + os.path.basename(guide)[:-3])
            os.makedirs(home)
            shutil.copy(archive, home)
            env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "BOOT_"))}
            env.update(HOME=home, WINEDEBUG="-all", PATH="/usr/sbin:/usr/bin:/sbin:/bin")
            script_path = os.path.join(home, "guide.sh")
            with open(script_path, "w") as f:
                f.write("\n".join(script) + "\n")
            try:
                result = subprocess.run(["bash", script_path], cwd=home, env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=900)
            finally:
                # The Wine servers of the prefixes the guide made, and only those.
                for prefix in (os.path.join(home, ".cache", "bootstrap-kit", "wineprefix"), os.path.join(home, ".wine")):
                    if os.path.isdir(prefix):
                        subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=prefix),
                                       stdin=subprocess.DEVNULL, capture_output=True)
            if result.returncode != 0:
                sys.exit(f"FAIL: the commands of {name} stop with exit code {result.returncode}:\n"
                         f"{result.stdout[-6000:]}{result.stderr[-6000:]}")
        for line in not_run:
            print("not run:", line)
        if ran == 0:
            sys.exit("FAIL: no command block found in docs/")
        print(f"guides: {ran} command blocks run, {len(not_run)} not run")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
