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
]


class Findings(unittest.TestCase):
    def test_each_case(self):
        declared = check.strip_comments_and_strings(DECLARATIONS)
        for statement, expected in CASES:
            with self.subTest(statement=statement):
                code = check.strip_comments_and_strings(statement)
                index, enums = check.declarations([declared, code], check.awaited_names(code))
                found = [what for _, what in check.offending(statement, index, enums)]
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(expected in what for what in found), found)

    def test_names_the_line_of_the_temporary(self):
        text = "QCoro::Task<> f() {\n  co_await open(\n      {true, token});\n}\n"
        declared = check.strip_comments_and_strings(DECLARATIONS)
        index, enums = check.declarations([declared], {"open"})
        self.assertEqual(check.offending(text, index, enums), [(3, "a braced list")])


if __name__ == "__main__":
    unittest.main()
