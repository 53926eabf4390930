"""The administrator's guide's table of ERROR and WARNING records against the
records the program really writes.

The program's records are read from its sources: every tag given as a string
literal to the writers of ERROR and WARNING records (Logger::Error,
Logger::Warning, LogLastError, FailWithLastError, LogCurrentException, CommandLineFits, the copy
pass's NoteFailure, and the sequence's MissingFile and Cancelled, which write
warnings), and the tag variables that such a writer is handed. A literal followed by "+" is the
start of a tag that goes on at run time; the guide writes the rest as
<placeholder>. Both sides must hold the same (level, tag) pairs: a record the
guide does not explain, or a row for a record that no code writes, fails.

    records_test.py <source tree>
"""

import glob
import os
import re
import sys

FOLDERS = ["app", "run", "staging", "sys", "config", "log", "win"]
WRITERS = {
    "Logger::Error": "ERROR",
    "Logger::Warning": "WARNING",
    "LogLastError": "ERROR",
    "FailWithLastError": "ERROR",
    "LogCurrentException": "ERROR",
    "CommandLineFits": "ERROR",
    "MissingFile": "WARNING",
    "Cancelled": "WARNING",
}
LITERAL = r'"((?:[^"\\]|\\.)*)"'
GUIDE_SECTION = "## The records a failed run ends with"


def normal(tag, open_end):
    """A tag, or the fixed start of one that goes on ("...")."""
    return tag.rstrip() + " ..." if open_end else tag


def source_records(root):
    records = {}
    call = re.compile(r"\b(" + "|".join(re.escape(w) for w in WRITERS) + r")\(\s*(?:std::string\()?\s*" + LITERAL +
                      r"(\s*\)?\s*\+)?")
    # LogLastError's second tag names the command that failed.
    second = re.compile(r"\bLogLastError\(\s*" + LITERAL + r"\s*,\s*" + LITERAL)
    variable = re.compile(r"\bstd::string tag = " + LITERAL + r";")
    # The copy pass's failures: the tag, then the target.
    failure = re.compile(r"\bNoteFailure\(\s*\w+,\s*" + LITERAL)
    for folder in FOLDERS:
        for path in glob.glob(os.path.join(root, folder, "**", "*.cpp"), recursive=True):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            text = re.sub(r'"\s*\n\s*"', "", text)  # adjacent literals are one
            where = os.path.relpath(path, root)
            for m in call.finditer(text):
                records[(WRITERS[m.group(1)], normal(m.group(2), m.group(3)))] = where
            for m in second.finditer(text):
                records[("ERROR", m.group(2))] = where
            for m in failure.finditer(text):
                records[("ERROR", normal(m.group(1), True))] = where
            for m in variable.finditer(text):
                # The variable is handed to Logger::Error with text appended.
                records[("ERROR", normal(m.group(1), True))] = where
    return records


def guide_records(root):
    path = os.path.join(root, "docs", "administrators-guide.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if GUIDE_SECTION not in text:
        sys.exit(f"FAIL: {path} has no section '{GUIDE_SECTION}'")
    section = text.split(GUIDE_SECTION, 1)[1].split("\n## ", 1)[0]
    records = {}
    rows = [line for line in section.split("\n") if line.startswith("| ") and not line.startswith("| Record")]
    for row in rows:
        cells = [c.strip() for c in row.strip("|").split(" | ")]
        if set(cells[0]) <= {"-", "|", " "}:
            continue
        if len(cells) != 4:
            sys.exit(f"FAIL: a row of the records table without its four cells: {row}")
        level = cells[1]
        if level not in ("ERROR", "WARNING"):
            sys.exit(f"FAIL: a row of the records table with the level '{level}': {row}")
        for tag in re.findall(r"`([^`]+)`", cells[0]):
            cut = tag.find("<")
            records[(level, normal(tag[:cut], True) if cut >= 0 else tag)] = row
    if not records:
        sys.exit(f"FAIL: the records table of {path} is empty")
    return records


def main():
    root = sys.argv[1]
    written = source_records(root)
    told = guide_records(root)
    failed = False
    for level, tag in sorted(set(written) - set(told)):
        print(f"FAIL: the guide's table lacks the {level} record {tag} ({written[(level, tag)]})")
        failed = True
    for level, tag in sorted(set(told) - set(written)):
        print(f"FAIL: the guide's table has the {level} record {tag}, which the program does not write")
        failed = True
    if failed:
        sys.exit(1)
    print(f"records: the guide explains the {len(written)} ERROR and WARNING records the program writes")


if __name__ == "__main__":
    main()
