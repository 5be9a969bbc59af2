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
  - a value made for a parameter of a class type taken by reference: a string literal, a sum, a
    conditional that does not choose between two existing objects;
  - a lambda handed to a parameter of a class type (a std::function), by value or by reference;
  - the value of a constructor or of a function returning an object with a destructor, when a
    member of it is read or a method (a coroutine) is called on it in place.
Make the task a named local first, then await it:
    QCoro::Task<T> task = load(url);
    const T value = co_await std::move(task);
Parameters are read from the declarations of the engine, the application library, the application
and the SDK: a callee found nowhere there is taken to take its arguments as they come, unless listed
in OUTSIDE_PARAMETERS. A test source is judged by its own declarations and those of the test headers
it includes before the application's: tests' helpers of the same name are not mixed up. Names each offending line with what it builds.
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
LITERAL = re.compile(r"-?[\d.]+[fFuUlL]*|true|false|nullptr")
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


def without_template_arguments(text):
    """The text with what stands between template angle brackets left out (std::function<int()>)."""
    while True:
        shorter = re.sub(r"<[^<>]*>", "", text)
        if shorter == text:
            return text
        text = shorter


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


class Declared(dict):
    """Callee name -> list of (parameter types, required count), with what else the sources say:
    `enums` (trivially destroyed), `classes` (a call of one of these names builds a temporary) and
    `returns` (callee name -> the return types of its declarations)."""

    def __init__(self):
        super().__init__()
        self.enums, self.classes, self.returns, self.template_parameters = set(), set(), {}, set()

    def over(self, broader):
        """These declarations, and for the names they do not declare, `broader`'s."""
        merged = Declared()
        merged.update(broader)
        merged.update(self)
        merged.enums = self.enums | broader.enums
        merged.classes = self.classes | broader.classes
        merged.returns = {**broader.returns, **self.returns}
        merged.template_parameters = self.template_parameters | broader.template_parameters
        return merged


SPECIFIERS = re.compile(r"\b(static|inline|virtual|constexpr|explicit|friend|extern|\[\[\w+\]\])\s*")


def return_type(code, name_start):
    """The return type written before a declared name: the text back to the previous statement,
    brace or access label, without specifiers."""
    before = code[max(0, name_start - 160):name_start]
    before = re.split(r"[;{}]|\b(?:public|private|protected)\s*:|^\s*#.*$", before, flags=re.MULTILINE)[-1]
    before = re.sub(r"template\s*<[^<>]*(<[^<>]*>[^<>]*)*>", " ", before)
    return re.sub(r"\s+", " ", SPECIFIERS.sub("", before)).strip()


def declarations(texts, wanted):
    """The declarations (a Declared) of every function named in `wanted` in the sources, with the
    enumerations and classes they define."""
    found = Declared()
    enums = found.enums
    named = re.compile(r"(?:\w+::)*(~?\w+)\s*\(")
    for code in texts:
        enums.update(re.findall(r"\benum\s+(?:class\s+|struct\s+)?(\w+)", code))
        found.template_parameters.update(re.findall(r"\b(?:typename|class)\s*(?:\.\.\.)?\s*(\w+)\s*[,>=]", code))
        found.classes.update(re.findall(r"\b(?:class|struct)\s+(?:\[\[\w+\]\]\s*)?(\w+)\s*(?:final\s*)?[:{]", code))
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
            if any(not p or re.search(r"[.(\"']|->|^[\d-]", without_template_arguments(p)) for p in params):
                continue  # a variable made from values, not a declaration
            found.setdefault(name, []).append((params, sum(1 for part in parts if required(part))))
            found.returns.setdefault(name, set()).add(return_type(code, m.start()))
    for name, lists in OUTSIDE_PARAMETERS.items():
        found.setdefault(name, []).extend((params, len(params)) for params in lists)
    return found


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


def by_value_class(types, enums):
    """The first of the return types that hands back an object with a destructor (not a reference,
    a pointer, void or a trivially destroyed value); None when none does."""
    for kind in types:
        bare = re.sub(r"^auto\s*$", "", kind)
        if bare and bare != "void" and not bare.endswith("&") and not trivially_destroyed(bare, enums):
            return bare
    return None


def temporary_object(code, callee, name, declared):
    """What the call `callee(...)` builds when its value is used in place (a member read, a method
    called on it): a constructor's object, or a function's value with a destructor; None when it
    builds nothing that needs destroying."""
    if TRIVIAL_CALL.match(callee) or REFERENCE_CALL.match(callee):
        return None
    if name in declared.classes:
        return name  # a constructor
    return by_value_class(declared.returns.get(name, ()), declared.enums)


def temporaries(code, start, end, declared):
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
                found.extend(call_temporaries(code, callee, name, args, declared))
                # A member read from the call's value, or a call made on it (a coroutine of a
                # temporary object), keeps that value for the whole expression.
                if re.match(r"\s*(\.|->)\s*\w", code[close_at + 1:end]):
                    built = temporary_object(code, callee, name, declared)
                    if built:
                        found.append((m.start(1), f"a {built} made by {callee}(...) and used in place"))
        j += 1
    return found


def ternary_branches(arg):
    """The two branches of a conditional expression at the top level of `arg`; None if it is none."""
    depth, question = 0, -1
    for j, c in enumerate(arg):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c == "?" and question < 0:
            question = j
        elif depth == 0 and c == ":" and question >= 0 and arg[j - 1] != ":" and arg[j + 1:j + 2] != ":":
            return arg[question + 1:j].strip(), arg[j + 1:].strip()
    return None


def names_an_object(arg):
    """Whether `arg` names an object that already exists: a variable, a member, an element, a
    conditional choosing between two of these, or std::move/std::ref of one."""
    inner = re.match(r"^(?:std::move|std::ref|std::cref)\((.*)\)$", arg)
    if inner:
        return names_an_object(inner.group(1).strip())
    branches = ternary_branches(arg)
    if branches:
        return all(names_an_object(branch) for branch in branches)
    # A member of what a call handed back: an object of its own, or of a temporary the call made
    # (named as one by itself).
    return bool(LVALUE.match(arg) or re.search(r"[)\w](\.|->)\s*\w+$", arg))


def class_type(kind, declared):
    """The class a parameter type names, for one that is not trivially destroyed; None for a
    template parameter (T, F&&), which takes the argument as it comes."""
    bare = re.sub(r"^const\s+|\s*const$", "", kind.rstrip("&").strip()).strip()
    if not bare or bare.endswith("*") or trivially_destroyed(bare, declared.enums):
        return None
    if bare == "auto" or bare in declared.template_parameters:
        return None
    return bare


def call_temporaries(code, callee, name, args, declared):
    found = []
    enums = declared.enums
    if REFERENCE_CALL.match(callee):
        return found
    candidates = [p for p, least in declared.get(name, []) if least <= len(args) <= len(p)]
    for position, (a, b) in enumerate(args):
        arg = code[a:b].strip()
        at = a + len(code[a:b]) - len(code[a:b].lstrip())
        types = [p[position] for p in candidates if position < len(p)]
        if arg.startswith("["):
            # A lambda handed to a std::function (or another class) is turned into one in place.
            classes = [class_type(t, declared) for t in types if class_type(t, declared)]
            if classes:
                found.append((at, f"a {classes[0]} made from a lambda for {callee}()"))
            continue
        if arg.startswith("{"):
            continue  # named where it stands
        inner = re.match(r"^((?:[\w]+(?:<[^<>()]*>)?\s*(?:::|\.|->)\s*)*~?\w+(?:<[^<>()]*>)?)\s*\(", arg)
        if inner and closing(code, a + arg.index("(") + (at - a)) == b - 1 - (len(code[a:b]) - len(code[a:b].rstrip())):
            inner_callee = re.sub(r"\s+", "", inner.group(1))
            if not TRIVIAL_CALL.match(inner_callee) and inner_callee not in KEYWORDS:
                if not REFERENCE_CALL.match(inner_callee):
                    found.append((at, f"the value of {inner_callee}(...) handed to {callee}()"))
                    continue
        by_value = [t for t in types if not t.endswith("&") and not trivially_destroyed(t, enums)]
        if not by_value:
            by_reference = [class_type(t, declared) for t in types if t.endswith("&") and not t.endswith("&&")]
            by_reference = [t for t in by_reference if t]
            if by_reference and arg.startswith('"'):
                found.append((at, f"a {by_reference[0]} made from a string literal for {callee}()"))
            elif by_reference and not names_an_object(arg) and not LITERAL.fullmatch(arg):
                # A sum, a conditional mixing an object and a value: the reference is bound
                # to a temporary made for it.
                found.append((at, f"a {by_reference[0]} made from `{arg}` for {callee}()"))
            continue
        kind = by_value[0]
        if re.match(r"^std::move\(", arg):
            found.append((at, f"a {kind} moved into {callee}()'s parameter"))
        elif LVALUE.match(arg) or re.match(r"^std::move\(", arg) is None:
            if LITERAL.fullmatch(arg):
                continue
            found.append((at, f"a {kind} made from `{arg}` for {callee}()"))
    return found


def awaited_names(code):
    """The names of what the co_await expressions of `code` call."""
    names = set()
    for match in re.finditer(r"(?<!operator )\bco_await\b", code):
        names.update(re.findall(r"(\w+)\s*\(", code[match.end():operand_end(code, match.end())]))
    return names


def offending(text, declared):
    """(line, what) for each temporary with a destructor built inside a co_await expression."""
    code = strip_comments_and_strings(text)
    found = set()
    for match in re.finditer(r"(?<!operator )\bco_await\b", code):
        end = operand_end(code, match.end())
        for at, what in temporaries(code, match.end(), end, declared):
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


def is_test(name):
    return "/tests/" in name or name.endswith("_test.cpp")


def declarations_for(name, texts, stripped, shared, wanted):
    """The declarations the source `name` is judged by: the application's, and for a test its own
    and those of the test headers it includes before them. A test's helper declared under a common
    name (open, run, load) is that test's alone; the others' calls of that name are judged by the
    application's declarations."""
    if not is_test(name) or name not in texts:
        return shared
    included = re.findall(r'^\s*#\s*include\s*"([^"]+)"', texts[name], re.MULTILINE)
    own = [stripped[name]]
    for header in included:
        own += [code for other, code in stripped.items()
                if other != name and is_test(other) and ("/" + other).endswith("/" + header)]
    return declarations(own, wanted).over(shared)


def main(argv):
    everything = tracked_sources()
    texts = {name: read(name) for name in everything}
    files = argv[1:] or everything
    stripped = {name: strip_comments_and_strings(text) for name, text in texts.items()}
    wanted = set()
    for code in stripped.values():
        wanted |= awaited_names(code)
    shared = declarations([code for name, code in stripped.items() if not is_test(name)], wanted)
    bad = []
    for name in files:
        declared = declarations_for(name, texts, stripped, shared, wanted)
        for line, what in offending(texts.get(name) or read(name), declared):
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
