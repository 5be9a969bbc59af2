#!/usr/bin/env python3
"""The work of compile-each.sh: runs the compile command of each source with -fsyntax-only, in
parallel, and prints what failed.

compile_each.py ROOT COMPILE_COMMANDS JOBS [--change [FILE...]]
With --change only the sources among FILE (paths relative to ROOT) are compiled, together with the
sources that include a header among them, directly or through other headers."""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Arguments that write files; a syntax check writes none, and their folders need not exist.
WRITING_WITH_VALUE = {"-o", "-MT", "-MF", "-MQ"}
WRITING = {"-c", "-MD", "-MMD"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".c", ".cc", ".cpp")


def syntax_only(arguments):
    """The command without what it writes and without a precompiled header, which would include for
    the source what it fails to include itself."""
    kept = []
    at = 0
    while at < len(arguments):
        argument = arguments[at]
        following = arguments[at + 1] if at + 1 < len(arguments) else ""
        if argument == "-Xclang" and following in ("-include-pch", "-include"):
            at += 4
        elif argument == "-include" and "cmake_pch" in following:
            at += 2
        elif argument in WRITING_WITH_VALUE:
            at += 2
        else:
            if argument not in WRITING and argument != "-Winvalid-pch":
                kept.append(argument)
            at += 1
    return kept + ["-fsyntax-only"]


def tracked_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard"], check=True,
                            capture_output=True, text=True).stdout.split("\n")
    return [name for name in listed if name and not name.startswith("build/")]


def includers_of(root, changed):
    """The sources that include one of `changed`, directly or through other headers."""
    files = tracked_files(root)
    by_tail = {}
    for name in files:
        parts = name.split("/")
        for start in range(len(parts)):
            by_tail.setdefault("/".join(parts[start:]), []).append(name)
    included_by = {}
    for name in files:
        if not name.endswith(SOURCE_SUFFIXES + (".h", ".hpp", ".inc")):
            continue
        try:
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as text:
                includes = INCLUDE.findall(text.read())
        except OSError:
            continue
        for include in includes:
            for header in by_tail.get(include, []):
                included_by.setdefault(header, set()).add(name)
    seen = set(changed)
    pending = list(changed)
    while pending:
        for includer in included_by.get(pending.pop(), ()):
            if includer not in seen:
                seen.add(includer)
                pending.append(includer)
    return seen


def main():
    root, commands_path, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    changed = None
    if len(sys.argv) > 4 and sys.argv[4] == "--change":
        changed = includers_of(root, sys.argv[5:])
    with open(commands_path, encoding="utf-8") as text:
        entries = json.load(text)
    build = os.path.join(root, "build") + os.sep
    commands = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        # Generated sources (moc's, the precompiled headers' own) are not the project's to fix.
        if not path.startswith(root + os.sep) or path.startswith(build) or path in commands:
            continue
        if changed is not None and os.path.relpath(path, root) not in changed:
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        commands[path] = (entry["directory"], syntax_only(arguments))

    def check(item):
        path, (directory, arguments) = item
        done = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
        return path, done.returncode, done.stdout + done.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=max(jobs, 1)) as pool:
        for path, status, output in pool.map(check, sorted(commands.items())):
            if status != 0:
                failed += 1
                print(f"FAILED {os.path.relpath(path, root)}\n{output}", flush=True)
    print(f"{len(commands)} sources compiled on their own, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
