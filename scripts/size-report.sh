#!/usr/bin/env bash
# Where setup.exe's bytes go, from the map file its link writes (setup.map
# beside it): every input section the linker placed, added up by where it came
# from (our code per folder, the parts of the C++ and C runtimes), the
# resources by kind (read from the program's resource directory), and what is
# left: the headers and the padding of the sections in the file.
#
#   bash scripts/size-report.sh [build folder]     (default: build/i686)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/i686}
exe=$build/setup.exe
map=$build/setup.map
for f in "$exe" "$map"; do
  [ -f "$f" ] || { echo "size-report: $f is missing (build setup first)" >&2; exit 1; }
done

python3 - "$exe" "$map" "$root" <<'PY'
import os, re, struct, sys
from collections import Counter

exe_path, map_path, root = sys.argv[1:4]
layers = ["app", "run", "staging", "config", "sys", "log", "win", "core"]

def owner(source, section):
    """The part of the program an input section of the map belongs to."""
    member = re.search(r"\(([^()]*)\)\s*$", source)
    name = member.group(1) if member else os.path.basename(source)
    if source == "dll stuff":
        return "relocations" if section == ".reloc" else "imports"
    if source.endswith(".res") or name.endswith(".res"):
        return "resources"
    folder = source.split("/", 1)[0]
    if folder in layers:
        return "our code: " + folder
    if "CMakeFiles/" in source and name.endswith(".obj"):
        # The program's own objects (its entry point, the runtime helpers):
        # the folder that holds a source of that name.
        base = name[: -len(".obj")]
        for layer in layers:
            if os.path.exists(os.path.join(root, layer, base)):
                return "our code: " + layer
        return "our code: other"
    if "libstdc++" in source:
        return "libstdc++: demangler" if name.startswith("cp-demangle") else "libstdc++"
    if re.search(r"libmingwex_a-(mingw_pformat|mingw_v?s?n?printf|mingw_vsprintf|gdtoa|gmisc|dmisc|misc)\.o", name):
        return "C runtime: printf's formatter"
    if "winpthread" in source or "libpthread" in source:
        return "winpthreads"
    if re.search(r"/libgcc(_eh)?\.a", source):
        return "libgcc and the unwinder"
    if re.search(r"/lib(kernel32|user32|gdi32|shell32|advapi32|comctl32)\.a", source):
        return "imports"
    return "C runtime: the rest"

# Input sections with their sizes. A long section name puts the address and
# size on the next line.
parts = Counter()
section = None
pending = None
in_layout = False
with open(map_path, encoding="utf-8", errors="replace") as lines:
    for line in lines:
        if line.startswith("Linker script and memory map"):
            in_layout = True
            continue
        if not in_layout:
            continue
        top = re.match(r"^(\.\S+)\s", line)
        if top:
            section = top.group(1)
        alone = re.match(r"^ (\.\S+)\s*$", line)
        if alone:
            pending = alone.group(1)
            continue
        full = re.match(r"^ (\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if not full and pending:
            full = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            size, source = (full.group(1), full.group(2)) if full else (None, None)
        elif full:
            size, source = full.group(2), full.group(3)
        else:
            size = source = None
        pending = None
        if size is None or section in (".bss",) or section is None:
            continue
        if section.startswith((".debug", ".zdebug", ".stab")):
            continue
        parts[owner(source.strip(), section)] += int(size, 16)

# The file: its sections, and the resources by kind from the resource directory.
data = open(exe_path, "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
machine, count = struct.unpack_from("<HH", data, pe + 4)
optional_size = struct.unpack_from("<H", data, pe + 20)[0]
optional = pe + 24
plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
directories = optional + (112 if plus else 96)
resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
sections = []
for i in range(count):
    at = optional + optional_size + 40 * i
    name = data[at : at + 8].rstrip(b"\0").decode()
    virtual_size, rva, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
    sections.append((name, rva, virtual_size, raw_size, raw_at))

def file_offset(rva):
    for _, start, virtual_size, raw_size, raw_at in sections:
        if start <= rva < start + max(virtual_size, raw_size):
            return raw_at + rva - start
    raise ValueError("address outside the sections")

kinds = Counter()
if resource_rva:
    base = file_offset(resource_rva)

    def walk(at, kind, depth):
        named, numbered = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            this_kind = ident if depth == 0 else kind
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, this_kind, depth + 1)
            else:
                kinds[this_kind] += struct.unpack_from("<I", data, base + target + 4)[0]

    walk(0, None, 0)
icon = kinds[3] + kinds[14]  # the frames and their group
bitmap = kinds[2]
resources = parts.pop("resources", 0)
parts["resources: icon"] = icon
parts["resources: bitmap"] = bitmap
parts["resources: other (manifest, dialog, strings, version, directory)"] = resources - icon - bitmap

def n(value):
    return f"{value:>10,}"

total = len(data)
print(f"{exe_path}: {total:,} bytes")
print("\nSections in the file")
for name, _, virtual_size, raw_size, _ in sections:
    if raw_size:
        print(f"  {name:<10}{n(raw_size)}")
print(f"  {'headers':<10}{n(sections[0][4] if sections else 0)}")

print("\nWhere the bytes come from")
# The runtime's parts are listed even when nothing of them is linked: a
# change that brings one back shows at once.
for key in ("libstdc++", "libstdc++: demangler", "C runtime: printf's formatter", "winpthreads",
            "libgcc and the unwinder", "C runtime: the rest", "imports", "relocations"):
    parts.setdefault(key, 0)
ours = sum(v for k, v in parts.items() if k.startswith("our code"))
order = sorted(parts, key=lambda k: (not k.startswith("our code"), k.startswith("resources"), -parts[k]))
for key in order:
    print(f"  {key:<66}{n(parts[key])}")
print(f"  {'our code, all folders':<66}{n(ours)}")
rest = total - sum(parts.values())
print(f"  {'headers and the padding of the sections':<66}{n(rest)}")
PY
