#!/usr/bin/env python3
"""Fails when a coroutine of the application or the SDK takes a parameter by reference.

QCoro's tasks start eagerly: a task made into a named local has already run to its first suspension
when the statement that made it ends, and a temporary bound to a reference parameter is gone by then,
whatever the compiler. clang-tidy's cppcoreguidelines-avoid-reference-coroutine-parameters names each
such parameter, as the compiler sees the code (templates, lambdas, macros). A reference that outlives
every suspension of its coroutine, or is read before the first one only, stays only with a NOLINT
(NOLINTNEXTLINE, NOLINTBEGIN) for that check with the reason after it or in the comment line above
it; one without a reason is a finding too.

Only the sources that hold a coroutine are read (a source with co_await, co_return or co_yield, and
for a header holding one, one source that includes it), with the compile commands of a build tree
the test command has built, without its precompiled headers, which another clang made. The sources
of one target are read together, as one translation unit that includes them all, so that the Qt,
standard and JSON headers they share are parsed once per target rather than once per source (about
a third of the time); a batch that does not compile so is read source by source. Before them a
planted reference parameter must be named, so that a clang-tidy without the check cannot pass
silently.

Usage: scripts/check-coroutine-parameters.py TREE [JOBS]
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CHECK = "cppcoreguidelines-avoid-reference-coroutine-parameters"
# A lambda that is a coroutine keeps its captures in the lambda, which may be gone at the first
# suspension as a temporary reference would: the same fault, checked together.
LAMBDA_CHECK = "cppcoreguidelines-avoid-capturing-lambda-coroutines"
CHECKS = (CHECK, LAMBDA_CHECK)
TIDY = os.environ.get("ZOETRA_CLANG_TIDY", "clang-tidy-19")
FOLDERS = ("core/", "app/", "sdk")
COROUTINE = re.compile(r"\bco_(await|return|yield)\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"$', re.MULTILINE)
# A NOLINT naming the check must give a reason after it.
NOLINT = re.compile(r"NOLINT(NEXTLINE|BEGIN)?\(([^)]*)\)(.*)$")
WRITING_WITH_VALUE = {"-o", "-MT", "-MF", "-MQ"}
WRITING = {"-MD", "-MMD", "-Winvalid-pch"}

PLANTED = """
#include <coroutine>
struct Task {
  struct promise_type {
    Task get_return_object() { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
};
struct Name { int size; };
Task planted(const Name& name) { co_return; }
Task kept(const Name& name) { co_return; }  // NOLINT(%s): the caller's name outlives the task
Task byValue(Name name) { co_return; }
Task capturing(Name name) { return [name]() -> Task { co_return; }(); }
""" % CHECK


def tracked(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "--", *(f + "*" for f in FOLDERS)], check=True,
                            capture_output=True, text=True).stdout.split("\n")
    return [name for name in listed if name.endswith((".cpp", ".h"))]


def read(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return text.read()


def without_comments(text):
    return re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.DOTALL)


def commands_by_source(tree):
    """Source path -> (directory, arguments) from the tree's compile commands, a batch's command
    standing for each source it includes."""
    with open(os.path.join(tree, "compile_commands.json"), encoding="utf-8") as text:
        entries = json.load(text)
    found = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        sources = [path]
        if "/Unity/unity_" in path:
            sources = UNITY_INCLUDE.findall(read(path))
        for source in sources:
            found.setdefault(os.path.normpath(source), (entry["directory"], arguments, path))
    return found


def command_for(source, directory, arguments, batch):
    """The compile of `source` alone: no precompiled header, nothing written, no warning an error."""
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
            if argument not in WRITING:
                kept.append(source if os.path.normpath(os.path.join(directory, argument)) == batch else argument)
            at += 1
    # clang-tidy skips the compiler's launcher (ccache, cmake -E env) only when told which word is the
    # compiler.
    compiler = next(i for i, a in enumerate(kept) if re.search(r"(clang\+\+|g\+\+|c\+\+)(-\d+)?$", a))
    # A warning this clang has and the build's has not (a deprecation in the standard headers) is no
    # error here: the build judges warnings.
    return {"directory": directory, "file": source, "arguments": kept[compiler:] + ["-Wno-error"]}


def selected(root, files, commands):
    """The sources to read: those holding a coroutine, and one includer of each header holding one."""
    texts = {name: without_comments(read(os.path.join(root, name))) for name in files}
    holding = {name for name, text in texts.items() if COROUTINE.search(text)}
    sources = {name for name in holding if name.endswith(".cpp") and os.path.join(root, name) in commands}
    includes = {name: set(INCLUDE.findall(text)) for name, text in texts.items() if name.endswith(".cpp")}
    unread = []
    for header in sorted(name for name in holding if name.endswith(".h")):
        includers = sorted(name for name, included in includes.items()
                           if os.path.join(root, name) in commands
                           and any(header.endswith("/" + i) or header == i for i in included))
        if not any(name in sources for name in includers):
            if includers:
                sources.add(includers[0])
            else:
                unread.append(header)
    return sorted(sources), unread


def reasonless_markers(root, files):
    """Lines whose NOLINT names a check without a reason after it or in the comment line above."""
    bad = []
    for name in files:
        lines = read(os.path.join(root, name)).split("\n")
        for number, line in enumerate(lines, 1):
            m = NOLINT.search(line)
            above = lines[number - 2].strip() if number > 1 else ""
            reason = re.search(r"\w", m.group(3)) if m else None
            if not reason and above.startswith("//") and "NOLINT" not in above:
                reason = re.search(r"\w", above)
            if m and any(check in m.group(2) for check in CHECKS) and not reason:
                bad.append(f"{name}:{number}: a NOLINT for {m.group(2)} without the reason what it names outlives "
                           "every suspension")
    return bad


def batches(root, sources, commands, scratch):
    """Compile entries, one per target: a source of the scratch folder that includes the target's
    selected sources, compiled with their command; and the sources of each entry."""
    groups = {}
    for name in sources:
        entry = command_for(os.path.join(root, name), *commands[os.path.join(root, name)])
        flags = tuple(os.path.join(root, name) == a and "<source>" or a for a in entry["arguments"])
        groups.setdefault((entry["directory"], flags), []).append(name)
    entries = []
    for number, ((directory, flags), names) in enumerate(sorted(groups.items(), key=lambda g: g[1])):
        batch = os.path.join(scratch, f"batch_{number}.cpp")
        with open(batch, "w", encoding="utf-8") as out:
            out.writelines(f'#include "{os.path.join(root, name)}"\n' for name in names)
        entries.append(({"directory": directory, "file": batch,
                         "arguments": [batch if a == "<source>" else a for a in flags]}, names))
    return entries


def tidy(database, source, header_filter):
    done = subprocess.run([TIDY, "-p", database, "--checks=-*," + ",".join(CHECKS), f"--header-filter={header_filter}",
                           "--quiet", source], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def findings(output):
    return re.findall(r"^(\S+:\d+:\d+): (?:warning|error): (.*)$", output, re.MULTILINE)


def planted_is_named():
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "planted.cpp")
        with open(source, "w", encoding="utf-8") as out:
            out.write(PLANTED)
        with open(os.path.join(scratch, "compile_commands.json"), "w", encoding="utf-8") as out:
            json.dump([{"directory": scratch, "file": source,
                        "arguments": ["clang++", "-std=c++20", "-c", source]}], out)
        _, output, errors = tidy(scratch, source, ".*")
    named = sorted(f"{where.rsplit(':', 1)[0].rsplit('/', 1)[-1]} {what}" for where, what in findings(output))
    wanted = [f"planted.cpp:13 coroutine parameters should not be references [{CHECK}]",
              f"planted.cpp:16 coroutine lambda may cause use-after-free, avoid captures or ensure lambda closure"
              f" object has guaranteed lifetime [{LAMBDA_CHECK}]"]
    if named != wanted:
        print(f"{TIDY} did not name exactly the planted reference parameter (line 13) and the lambda coroutine"
              f" with a capture (line 16):\n{output}{errors}")
        return False
    return True


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tree = os.path.abspath(argv[1])
    jobs = int(argv[2]) if len(argv) > 2 else os.cpu_count()
    if not planted_is_named():
        return 1
    files = tracked(root)
    commands = commands_by_source(tree)
    sources, unread = selected(root, files, commands)
    bad = reasonless_markers(root, files)
    bad += [f"{header}: holds a coroutine, and no source of the tree includes it" for header in unread]
    header_filter = "^" + re.escape(root) + "/(" + "|".join(re.escape(f) for f in FOLDERS) + ")"
    with tempfile.TemporaryDirectory() as scratch:
        entries = batches(root, sources, commands, scratch)
        alone = [command_for(os.path.join(root, name), *commands[os.path.join(root, name)]) for name in sources]
        with open(os.path.join(scratch, "compile_commands.json"), "w", encoding="utf-8") as out:
            json.dump([entry for entry, _ in entries] + alone, out)

        def run(batch):
            entry, names = batch
            status, output, errors = tidy(scratch, entry["file"], header_filter)
            if status == 0 or len(names) == 1:
                return [(names[0] if len(names) == 1 else entry["file"], status, output, errors)]
            # Two sources of the batch do not compile together (names of the same file scope):
            # each on its own.
            return [(name, *tidy(scratch, os.path.join(root, name), header_filter)) for name in names]

        with ThreadPoolExecutor(max_workers=max(jobs, 1)) as pool:
            # The largest batches first, so that no long one starts last.
            results = [r for rs in pool.map(run, sorted(entries, key=lambda e: -len(e[1]))) for r in rs]
    named = set()
    for name, status, output, errors in results:
        found = findings(output)
        named.update(f"{os.path.relpath(where, root)}: {what}" for where, what in found
                     if any(check in what for check in CHECKS) or status != 0)
        if status != 0 and not found:
            bad.append(f"{name}: {TIDY} failed:\n{output}{errors}")
    bad += sorted(named)
    if bad:
        print(f"A coroutine takes a parameter by reference or is a lambda with captures (take it by value, or"
              " mark it with // NOLINT(<check>) and the reason it outlives every suspension):")
        for line in bad:
            print("  " + line)
        return 1
    print(f"no coroutine parameter taken by reference in the {len(sources)} sources holding coroutines")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
