#!/usr/bin/env python3
"""Fails when a co_await expression builds a temporary that has a destructor.

gcc 12 destroys the temporaries of a full expression that holds a co_await once more than it made
them: a shared string, container, pointer or function object then loses a reference it never had,
and its data is freed while another copy still uses it. The clang-built trees never see it. Found
here, inside the awaited expression:
  - a braced list (an aggregate or container built in place);
  - a lambda that captures by value;
  - a constructor call, or any call whose value is handed to another call (QStringLiteral(...),
    QVariantList(), QUrl::fromLocalFile(path)), except those known to give a trivially destructible
    value (durations, numbers);
  - an argument that initialises a parameter taken by value whose type has a destructor: a copy of a
    named value, a value moved in, a string literal or std::nullopt turned into a class;
  - a string literal handed to a parameter of a class type by reference (converted in place).
Make the task a named local first, then await it:
    QCoro::Task<T> task = load(url);
    const T value = co_await std::move(task);
Parameters are read from the declarations of the engine, the application library, the application
and the SDK: a callee found nowhere there is taken to take its arguments as they come, unless listed
in OUTSIDE_PARAMETERS. Names each offending line with what it builds.
Usage: scripts/check-coroutine-temporaries.py [FILE...] (default: every tracked C++ source of those
folders; the declarations are always read from all of them).
"""
import re
import subprocess
import sys

SOURCE = re.compile(r"\.(cpp|cc|cxx|h|hpp)$")


def strip_comments_and_strings(text):
    """The text with comments blanked and string and character literals emptied (their quotes kept),
    line breaks kept."""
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
            out.append('"' + re.sub(r"[^\n]", " ", text[i + 1:j - 1]) + '"')
            i = j
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):  # not a digit separator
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


def closing(code, at):
    """The index of the bracket closing the one at `at`."""
    depth = 0
    for j in range(at, len(code)):
        if code[j] in "([{":
            depth += 1
        elif code[j] in ")]}":
            depth -= 1
            if depth == 0:
                return j
    return len(code)


def split_top_level(code, start, end):
    """The comma-separated parts of code[start:end] as (start, end) spans, brackets and template
    arguments respected."""
    parts, depth, angle, begin = [], 0, 0, start
    j = start
    while j < end:
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "<" and depth == 0 and re.search(r"[\w:]\s*$", code[begin:j]) and not code.startswith("<<", j):
            angle += 1
        elif c == ">" and depth == 0 and angle > 0 and code[j - 1] != "-":
            angle -= 1
        elif c == "," and depth == 0 and angle == 0:
            parts.append((begin, j))
            begin = j + 1
        j += 1
    if code[begin:end].strip():
        parts.append((begin, end))
    return parts


# Types whose values have no destructor to run twice.
TRIVIAL_TYPE = re.compile(
    r"^(const\s+)?(bool|char|int|unsigned|unsigned int|long|long long|unsigned long|short|float|double|"
    r"uint|qint64|quint64|qint32|quint32|qreal|u?int(8|16|32|64)_t|std::u?int(8|16|32|64)_t|size_t|"
    r"std::size_t|ssize_t|std::ptrdiff_t|std::chrono::\w+|std::nullptr_t|QSize|QSizeF|QPoint|QPointF|"
    r"QRect|QRectF|QColor|Qt::\w+|std::launch)(\s+const)?$")
# Calls (constructor or not) whose value has no destructor, and calls that hand back a reference.
TRIVIAL_CALL = re.compile(
    r"^(std::chrono::(\w+)|(std::)?(min|max|clamp|llround|lround|round|abs)|milliseconds|seconds|microseconds|"
    r"nanoseconds|minutes|ms|asWait|int|double|uint|qint64|static_cast<[^>]*>|std::move|std::forward|"
    r"std::ref|std::cref|std::addressof|QSize|QPoint|QRect|QRectF)$")
REFERENCE_CALL = re.compile(r"^(std::move|std::forward|std::ref|std::cref|std::addressof)$")
# Callees declared outside these folders, by name: how each takes its arguments ("ref" or a type).
OUTSIDE_PARAMETERS = {
    "sleepFor": [["std::chrono::milliseconds"]],
    "qCoro": [["T*", "Signal&&"]],
    "async": [["std::launch", "F&&", "Args&&"]],
    "get_future": [[]],
}
KEYWORDS = {"return", "co_return", "co_await", "co_yield", "if", "while", "for", "switch", "sizeof", "throw",
            "new", "delete", "else", "case", "do", "decltype", "alignof", "noexcept", "static_assert"}


def required(part):
    return "=" not in part


def parameter_type(part):
    """The type of one declared parameter, without its name and default value."""
    text = part.split("=", 1)[0].strip()
    text = re.sub(r"\s+", " ", text)
    m = re.match(r"^(.*?[\w>&*\]])\s+\w+$", text)
    return (m.group(1) if m else text).strip()


def trivially_destroyed(ptype, enums):
    if ptype.endswith("*") or ptype.endswith("* const"):
        return True
    bare = re.sub(r"^const\s+|\s+const$", "", ptype)
    return bool(TRIVIAL_TYPE.match(ptype)) or bare in enums or bare.split("::")[-1] in enums


def declarations(texts, wanted):
    """Callee name -> list of parameter type lists, from every declaration or definition of a
    function named in `wanted` in the sources; and the names of the enumerations (trivially
    destroyed)."""
    found, enums = {}, set()
    named = re.compile(r"(?:\w+::)*(~?\w+)\s*\(")
    for code in texts:
        enums.update(re.findall(r"\benum\s+(?:class\s+|struct\s+)?(\w+)", code))
        for m in named.finditer(code):
            name = m.group(1)
            if name not in wanted:
                continue
            before = code[max(0, m.start() - 60):m.start()].rstrip()
            word = re.search(r"(\w+)$", before)
            # A declaration's name follows its return type; a call's follows an operator, a bracket
            # or a keyword.
            if name in KEYWORDS or not re.search(r"[\w>*&]$", before) or (word and word.group(1) in KEYWORDS):
                continue
            open_at = m.end() - 1
            close_at = closing(code, open_at)
            tail = code[close_at + 1:close_at + 80].lstrip()
            if not re.match(r"(const\b|override\b|noexcept\b|->|;|\{|=|:|final\b|&)", tail):
                continue
            parts = [code[a:b] for a, b in split_top_level(code, open_at + 1, close_at)]
            params = [parameter_type(part) for part in parts]
            if params == ["void"]:
                params, parts = [], []
            if any(not p or re.search(r"[.(\"']|->|^[\d-]", p) for p in params):
                continue  # a variable made from values, not a declaration
            found.setdefault(name, []).append((params, sum(1 for part in parts if required(part))))
    for name, lists in OUTSIDE_PARAMETERS.items():
        found.setdefault(name, []).extend((params, len(params)) for params in lists)
    return found, enums


def operand_end(code, start):
    """Where the expression awaited from `start` ends: its statement's end, or a closing bracket that
    ends an enclosing expression."""
    depth, j = 0, start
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
    return j


# A lambda introducer: a capture list followed by a parameter list, a body or a specifier.
LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?=\(|\{|mutable\b|noexcept\b|->)")
# Captures that copy nothing with a destructor: this, references, nothing at all.
HARMLESS_CAPTURE = re.compile(r"^(this|\*this|&\s*\w*(\s*=.*)?|)$")
CALLEE = re.compile(r"((?:[\w]+(?:<[^<>()]*>)?\s*(?:::|\.|->)\s*)*~?\w+(?:<[^<>()]*>)?)\s*$")
LVALUE = re.compile(r"^[*&]?\s*(this->)?[\w]+((\.|->|::)\w+)*(\[[^\[\]]*\])?$")


def lambda_spans(code, start, end):
    """(introducer start, body end, captures) of each lambda in code[start:end]."""
    spans = []
    for lam in LAMBDA.finditer(code, start, end):
        body = code.find("{", lam.end(), end)
        if body < 0:
            continue
        spans.append((lam.start(), closing(code, body), lam.group(1)))
    return spans


def temporaries(code, start, end, index, enums):
    """(offset, what) for each temporary with a destructor that the awaited expression
    code[start:end] builds."""
    found = []
    lambdas = lambda_spans(code, start, end)
    bodies = []
    for lam_start, body_end, captures in lambdas:
        bodies.append((lam_start, body_end))
        parts = [part.strip() for part in captures.split(",")]
        if not all(HARMLESS_CAPTURE.match(part) for part in parts):
            found.append((lam_start, "a lambda capturing by value"))

    def inside_lambda(at):
        return any(b <= at <= e for b, e in bodies)

    j = start
    while j < end:
        c = code[j]
        if inside_lambda(j):
            j += 1
            continue
        if c == "{":
            before = code[start:j].rstrip()
            if not re.search(r"(\)|\]|mutable|noexcept|->\s*[\w:<>]+)$", before):
                found.append((j, "a braced list"))
                j = closing(code, j) + 1
                continue
        if c == "(":
            m = CALLEE.search(code, start, j)
            callee = re.sub(r"\s+", "", m.group(1)) if m else ""
            name = re.sub(r"<.*>$", "", callee).split("::")[-1].split(".")[-1].split(">")[-1]
            if callee and name not in KEYWORDS:
                close_at = closing(code, j)
                args = split_top_level(code, j + 1, close_at)
                found.extend(call_temporaries(code, callee, name, args, index, enums))
        j += 1
    return found


def call_temporaries(code, callee, name, args, index, enums):
    found = []
    if REFERENCE_CALL.match(callee):
        return found
    candidates = [p for p, least in index.get(name, []) if least <= len(args) <= len(p)]
    for position, (a, b) in enumerate(args):
        arg = code[a:b].strip()
        at = a + len(code[a:b]) - len(code[a:b].lstrip())
        if arg.startswith("[") or arg.startswith("{"):
            continue  # named where it stands
        inner = re.match(r"^((?:[\w]+(?:<[^<>()]*>)?\s*(?:::|\.|->)\s*)*~?\w+(?:<[^<>()]*>)?)\s*\(", arg)
        if inner and closing(code, a + arg.index("(") + (at - a)) == b - 1 - (len(code[a:b]) - len(code[a:b].rstrip())):
            inner_callee = re.sub(r"\s+", "", inner.group(1))
            if not TRIVIAL_CALL.match(inner_callee) and inner_callee not in KEYWORDS:
                if not REFERENCE_CALL.match(inner_callee):
                    found.append((at, f"the value of {inner_callee}(...) handed to {callee}()"))
                    continue
        types = [p[position] for p in candidates if position < len(p)]
        by_value = [t for t in types if not t.endswith("&") and not trivially_destroyed(t, enums)]
        if not by_value:
            if arg.startswith('"') and any(t.endswith("&") and not trivially_destroyed(t.rstrip("&").strip(), enums)
                                          for t in types):
                found.append((at, f"a {types[0].rstrip('&').strip()} made from a string literal for {callee}()"))
            continue
        kind = by_value[0]
        if re.match(r"^std::move\(", arg):
            found.append((at, f"a {kind} moved into {callee}()'s parameter"))
        elif LVALUE.match(arg) or re.match(r"^std::move\(", arg) is None:
            if re.fullmatch(r"-?[\d.]+[fFuUlL]*|true|false|nullptr", arg):
                continue
            found.append((at, f"a {kind} made from `{arg}` for {callee}()"))
    return found


def awaited_names(code):
    """The names of what the co_await expressions of `code` call."""
    names = set()
    for match in re.finditer(r"(?<!operator )\bco_await\b", code):
        names.update(re.findall(r"(\w+)\s*\(", code[match.end():operand_end(code, match.end())]))
    return names


def offending(text, index, enums):
    """(line, what) for each temporary with a destructor built inside a co_await expression."""
    code = strip_comments_and_strings(text)
    found = set()
    for match in re.finditer(r"(?<!operator )\bco_await\b", code):
        end = operand_end(code, match.end())
        for at, what in temporaries(code, match.end(), end, index, enums):
            found.add((code.count("\n", 0, at) + 1, what))
    return sorted(found)


def tracked_sources():
    listed = subprocess.run(
        ["git", "ls-files", "--", "engine/*", "core/*", "app/*", "sdk*/*"],
        check=True, capture_output=True, text=True).stdout.split()
    return [f for f in listed if SOURCE.search(f)]


def read(name):
    with open(name, encoding="utf-8", errors="replace") as source:
        return source.read()


def main(argv):
    everything = tracked_sources()
    texts = {name: read(name) for name in everything}
    files = argv[1:] or everything
    stripped = {name: strip_comments_and_strings(text) for name, text in texts.items()}
    wanted = set()
    for code in stripped.values():
        wanted |= awaited_names(code)
    index, enums = declarations(stripped.values(), wanted)
    bad = []
    for name in files:
        for line, what in offending(texts.get(name) or read(name), index, enums):
            bad.append(f"{name}:{line}: {what}")
    if bad:
        print("A co_await expression builds a temporary with a destructor (gcc 12 destroys it twice; make"
              " the task a named local first, then await it):")
        for where in bad:
            print("  " + where)
        return 1
    print("no co_await expression builds a temporary with a destructor")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
