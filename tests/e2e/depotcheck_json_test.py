#!/usr/bin/env python3
"""depotcheck.exe --json against a broken depot: the output parses as JSON and
holds the very findings of the text output, in the same order, with the same
summary and exit code; text that needs escaping (a tab, quotes, backslashes)
and names outside ASCII come through whole.

The depot is the sample depot, in a folder whose name holds letters outside
ASCII, with a package that is no package, a copy entry whose source holds a
tab and quotes, and a target inside a file that another entry stages.

usage: depotcheck_json_test.py <wine loader> <bin dir>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check  # noqa: E402

WINE, BIN = sys.argv[1:3]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def check(depot, *options):
    # Wine reads its arguments by the locale: UTF-8, so the folder's name arrives whole.
    process = subprocess.run([WINE, os.path.join(BIN, "depotcheck.exe"), *options, windows_path(depot)],
                             env=dict(os.environ, LC_ALL="C.UTF-8"), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return process.returncode, process.stdout.decode("utf-8")


def text_line(finding):
    """A JSON finding as the text output writes it."""
    parts = [finding["level"], finding["file"], f"[{finding['section']}]" if finding["section"] else "",
             finding["key"]]
    return " ".join(part for part in parts if part) + ": " + finding["message"]


def main():
    scratch = tempfile.mkdtemp(prefix="depotcheck_json_")
    try:
        depot = os.path.join(scratch, "dépôt-€")
        shutil.copytree(os.path.join(BIN, "sample-depot"), depot)
        shutil.copy(os.path.join(BIN, "launcherstub.exe"), os.path.join(depot, "jre", "win", "jre.exe"))
        with open(os.path.join(depot, "Teldar.ini"), "a", newline="\r\n") as ini:
            ini.write('copy4=docs/"old"\tnotes.txt\n'
                      "copy5=docs/readme.txt\ncopytarget5=<PRODUCT>-<VER>/conf\n")

        text_code, text = check(depot)
        json_code, document = check(depot, "--json")
        print(text)
        print(document)

        lines = [line.rstrip("\r") for line in text.split("\n") if line.rstrip("\r")]
        report = json.loads(document)
        findings = report["findings"]
        summary = report["summary"]
        check(set(report) == {"findings", "summary"}, report.keys())
        for finding in findings:
            check(set(finding) == {"level", "file", "section", "key", "message"}, finding)
            check(all(isinstance(value, str) for value in finding.values()), finding)

        check([text_line(f) for f in findings] == lines[:-1], "the JSON findings differ from the text's")
        check(lines[-1] == "SUMMARY " + summary["verdict"], (lines[-1], summary))
        check(summary["errors"] == sum(f["level"] == "ERROR" for f in findings) > 0, summary)
        check(summary["warnings"] == sum(f["level"] == "WARNING" for f in findings), summary)
        check(text_code == json_code == summary["exit_code"] == 1, (text_code, json_code, summary))

        def errors(section, key):
            return [f["message"] for f in findings
                    if f["level"] == "ERROR" and f["section"] == section and f["key"] == key]

        for section in ("win", "wx6"):
            check(any(m.startswith("not a runtime package: a program without a package trailer")
                      for m in errors(section, "jre")), errors(section, "jre"))
            check(any(m.startswith("source not found: ") and m.endswith('\\dépôt-€\\docs\\"old"\tnotes.txt')
                      for m in errors(section, "copy4")), errors(section, "copy4"))
            check(any("VornTeldar-2.4\\conf\\product.properties lies inside " in m and "copy5" in m
                      for m in errors(section, "copy2")), errors(section, "copy2"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("depotcheck --json: the same findings as the text")


if __name__ == "__main__":
    main()
