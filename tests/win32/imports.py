#!/usr/bin/env python3
"""Checks the functions a Windows program imports against a table of them.

    imports.py OBJDUMP PROGRAM.exe TABLE.tsv

Fails on an imported function that the table lacks (its Windows version is
then unknown), on one imported by number alone, and on one of a Windows
later than the oldest the program runs on. Prints each DLL's count and the
newest version it needs.
"""
import re
import subprocess
import sys

VERSIONS = ["Windows 2000", "Windows XP", "Windows Vista", "Windows 7", "Windows 8", "Windows 8.1", "Windows 10"]
OLDEST = "Windows 7"


def imports(objdump, program):
    """(DLL, function) pairs of the import table; the function is None for an import by number."""
    dump = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    found = []
    dll = None
    for line in dump.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            dll = named.group(1)
            continue
        entry = re.match(r"\t[0-9a-fA-F]+\t\s*\d+\s*(\S*)", line)
        if dll and entry:
            name = entry.group(1)
            found.append((dll, name if name and name != "<none>" else None))
        elif not line.strip():
            dll = None
    return found


def table(path):
    """{(dll, function): version}, the DLL's name in lower case as Windows compares it."""
    versions = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or fields[2] not in VERSIONS:
                sys.exit(f"{path}:{number}: expected DLL, function and one of {VERSIONS}, tab-separated")
            versions[(fields[0].lower(), fields[1])] = fields[2]
    return versions


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    objdump, program, table_path = sys.argv[1:]
    known = table(table_path)
    found = imports(objdump, program)
    if not found:
        sys.exit(f"no imports found in {program}: is it a Windows program?")

    faults = []
    newest = {}
    count = {}
    for dll, function in found:
        count[dll] = count.get(dll, 0) + 1
        if function is None:
            faults.append(f"{dll}: a function imported by number; import it by name")
            continue
        version = known.get((dll.lower(), function))
        if version is None:
            faults.append(f"{dll} {function}: not in {table_path}; add it with its minimum Windows version")
            continue
        if VERSIONS.index(version) > VERSIONS.index(OLDEST):
            faults.append(f"{dll} {function}: needs {version}, later than {OLDEST}; look it up at run time")
        if VERSIONS.index(version) > VERSIONS.index(newest.get(dll, VERSIONS[0])):
            newest[dll] = version
        newest.setdefault(dll, version)

    for dll in sorted(count, key=str.lower):
        print(f"{dll:16} {count[dll]:4} functions, the newest from {newest.get(dll, '?')}")
    imported = {(dll.lower(), function) for dll, function in found}
    for dll, function in sorted(set(known) - imported):
        print(f"note: {dll} {function} is in the table but no longer imported")
    for fault in faults:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
