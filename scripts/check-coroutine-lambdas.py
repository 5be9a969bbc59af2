#!/usr/bin/env python3
"""Fails when a coroutine writes a lambda that captures by value inside a co_await expression.

gcc 12 (the compiler of the shipping build) destroys such a closure twice: each value it captured is
destroyed once more than it was made, which frees a shared string or pointer while another copy still
uses it. The clang-built sanitizer trees never see it. Make the task first and await it:
    QCoro::Task<T> task = awaitOnPool(pool, [path] { ... });
    co_await task;
Names each offending line. Usage: scripts/check-coroutine-lambdas.py [FILE...] (default: every tracked
C++ source of the engine, the application library, the application and the SDK).
"""
import re
import subprocess
import sys


def strip_comments_and_strings(text):
    """The text with comments and string and character literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


# A lambda introducer: a capture list followed by a parameter list, a body or a specifier.
LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?=\(|\{|mutable\b|noexcept\b|->)")
# Captures that copy nothing with a destructor: this, references, nothing at all.
HARMLESS = re.compile(r"^(this|\*this|&\s*\w*(\s*=.*)?|)$")


def offending_lines(text):
    code = strip_comments_and_strings(text)
    found = []
    for match in re.finditer(r"(?<!operator )\bco_await\b", code):
        # The awaited expression runs to the end of its statement (or a closing bracket that
        # ends an enclosing expression).
        depth, j = 0, match.end()
        while j < len(code):
            c = code[j]
            if c in "({[":
                depth += 1
            elif c in ")}]":
                if depth == 0:
                    break
                depth -= 1
            elif c == ";" and depth == 0:
                break
            j += 1
        for lam in LAMBDA.finditer(code, match.end(), j):
            captures = [part.strip() for part in lam.group(1).split(",")]
            if all(HARMLESS.match(part) for part in captures):
                continue
            found.append(code.count("\n", 0, lam.start()) + 1)
    return sorted(set(found))


def main(argv):
    files = argv[1:]
    if not files:
        listed = subprocess.run(
            ["git", "ls-files", "--", "engine/*", "core/*", "app/*", "sdk*/*"],
            check=True, capture_output=True, text=True).stdout.split()
        files = [f for f in listed if re.search(r"\.(cpp|cc|cxx|h|hpp)$", f)]
    bad = []
    for name in files:
        with open(name, encoding="utf-8", errors="replace") as source:
            for line in offending_lines(source.read()):
                bad.append(f"{name}:{line}")
    if bad:
        print("A lambda that captures by value is written inside a co_await expression (gcc 12 destroys it"
              " twice; make the task first, then await it):")
        for where in bad:
            print("  " + where)
        return 1
    print("no co_await expression holds a capturing lambda")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
