#!/usr/bin/env python3
"""The tests that CTest did not run, from its JUnit report (ctest
--output-junit), one line per reason: "<tests>: <reason>". The reason is the
one the test gave: GoogleTest's skip message, else the last line a skipping
program printed, else CTest's own word (a skip return code, a test not
built).

usage: skipped.py <report.xml>
"""
import sys
import xml.etree.ElementTree as ElementTree


def reason(case):
    out = case.findtext("system-out") or ""
    lines = [line.strip() for line in out.splitlines()]
    # GoogleTest: "<file>:<line>: Skipped" and the message on the next line.
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1] and not lines[i + 1].startswith("["):
            return lines[i + 1]
    said = [line for line in lines if line and not line.startswith("[")]
    if said:
        return said[-1]
    skipped = case.find("skipped")
    return skipped.get("message", "not run") if skipped is not None else case.get("status", "not run")


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        suite = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"{sys.argv[1]}: no readable test report ({error})")
        return 0
    by_reason = {}
    for case in suite.iter("testcase"):
        if case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None:
            by_reason.setdefault(reason(case), []).append(case.get("name", "?"))
    for why, names in by_reason.items():
        print(f"{', '.join(names)}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
