#!/usr/bin/env python3
"""Cases for check-coroutine-temporaries.py: what it must name, and what it must leave alone."""
import importlib.util
import pathlib
import unittest

_path = pathlib.Path(__file__).with_name("check-coroutine-temporaries.py")
_spec = importlib.util.spec_from_file_location("check_coroutine_temporaries", _path)
check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check)

DECLARATIONS = """
enum class Kind { a, b };
struct Request { bool windows; QString token; };
QCoro::Task<int> open(Request ask);
QCoro::Task<int> byValue(QString name, Kind kind, int count, Widget* owner = nullptr);
QCoro::Task<int> byReference(const QString& name, std::chrono::milliseconds wait);
QCoro::Task<int> chained(std::vector<QUrl> urls, std::optional<QString> category);
QCoro::Task<int> withWork(std::function<int()> work);
QCoro::Task<int> withWorkByReference(const std::function<int()>& work);
template <typename F> QCoro::Task<int> later(F&& work);
Request request();
Request& current();
class Loader { public: explicit Loader(QUrl url); QCoro::Task<int> load(); };
Loader makeLoader();
Loader* existingLoader();
"""

# (awaiting statement, what the check must name there: None when nothing)
CASES = [
    ("int n = co_await open({true, token});", "a braced list"),
    ("int n = co_await run([token] { return token; });", "a lambda capturing by value"),
    ("int n = co_await run([this, &token] { return token; });", None),
    ("int n = co_await byValue(token, Kind::a, 3);", "a QString made from `token`"),
    ("int n = co_await byValue(std::move(token), kind, 3, this);", "a QString moved into"),
    ("int n = co_await byReference(token, std::chrono::milliseconds(5));", None),
    ("int n = co_await byReference(QStringLiteral(\"x\"), wait);", "the value of QStringLiteral(...)"),
    ("int n = co_await byReference(\"x\", wait);", "made from a string literal"),
    ("int n = co_await chained(std::move(urls), std::nullopt);", "a std::optional<QString> made from `std::nullopt`"),
    ("if (!co_await byReference(name, wait)) return;", None),
    ("QCoro::Task<int> t = byValue(token, Kind::a, 3);\nint n = co_await std::move(t);", None),
    ("int n = co_await loadOutside(token);", None),  # declared elsewhere: taken as it comes
    # A reference bound to a value made for it.
    ("int n = co_await byReference(prefix + name, wait);", "a QString made from `prefix + name`"),
    ("int n = co_await byReference(quiet ? name : QString(), wait);", "a QString made from `quiet ? name"),
    ("int n = co_await byReference(quiet ? name : other, wait);", None),
    ("int n = co_await byReference(names[0], wait);", None),
    # A lambda turned into the class its parameter names, by value or by reference.
    ("int n = co_await withWork([] { return 1; });", "a std::function<int()> made from a lambda"),
    ("int n = co_await withWorkByReference([this] { return 1; });", "a std::function<int()> made from a lambda"),
    ("int n = co_await later([this] { return 1; });", None),
    # A temporary object whose member or coroutine is used in place.
    ("int n = co_await byReference(request().token, wait);", "a Request made by request(...)"),
    ("int n = co_await byReference(current().token, wait);", None),
    ("int n = co_await Loader(url).load();", "a Loader made by Loader(...)"),
    ("int n = co_await makeLoader().load();", "a Loader made by makeLoader(...)"),
    ("int n = co_await existingLoader()->load();", None),
]


class Findings(unittest.TestCase):
    def test_each_case(self):
        declared = check.strip_comments_and_strings(DECLARATIONS)
        for statement, expected in CASES:
            with self.subTest(statement=statement):
                code = check.strip_comments_and_strings(statement)
                index = check.declarations([declared, code], check.awaited_names(code))
                found = [what for _, what in check.offending(statement, index)]
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(expected in what for what in found), found)

    def test_names_the_line_of_the_temporary(self):
        text = "QCoro::Task<> f() {\n  co_await open(\n      {true, token});\n}\n"
        declared = check.strip_comments_and_strings(DECLARATIONS)
        index = check.declarations([declared], {"open"})
        self.assertEqual(check.offending(text, index), [(3, "a braced list")])

    def test_a_tests_own_helper_stays_its_own(self):
        # Two test files and the application declare `fetch` each their own way: each test is judged
        # by its own declaration and the headers it includes, the application by its own.
        texts = {
            "core/Media/Fetch.h": "QCoro::Task<int> fetch(QString name);\n",
            "core/tests/Media/FetchKit.h": "QCoro::Task<int> fetchInKit(QString name);\n",
            "core/tests/Media/Fetch_test.cpp":
                '#include "FetchKit.h"\nQCoro::Task<int> fetch(const QString& name);\n'
                "QCoro::Task<> a() { co_await fetch(token); co_await fetchInKit(token); }\n",
            "core/tests/Capture/Other_test.cpp": "QCoro::Task<> b() { co_await fetch(token); }\n",
        }
        stripped = {name: check.strip_comments_and_strings(text) for name, text in texts.items()}
        wanted = {"fetch", "fetchInKit"}
        shared = check.declarations([stripped["core/Media/Fetch.h"]], wanted)
        found = {}
        for name in texts:
            declared = check.declarations_for(name, texts, stripped, shared, wanted)
            found[name] = [what for _, what in check.offending(texts[name], declared)]
        self.assertEqual(found["core/tests/Media/Fetch_test.cpp"], ["a QString made from `token` for fetchInKit()"])
        self.assertEqual(found["core/tests/Capture/Other_test.cpp"], ["a QString made from `token` for fetch()"])


if __name__ == "__main__":
    unittest.main()
