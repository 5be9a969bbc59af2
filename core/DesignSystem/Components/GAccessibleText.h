// A text interface that reads one fixed string: the way the desktop's accessibility bridge carries a
// value that is words ("GIF", "Normal") rather than a number.
#pragma once

#include <QAccessible>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>

namespace zoetra::G {

class ReadOnlyAccessibleText : public QAccessibleTextInterface {
 public:
  // The words read.
  virtual QString readText() const = 0;

  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString words = readText();
    const int start = std::clamp(startOffset, 0, int(words.size()));
    const int end = endOffset < 0 ? int(words.size()) : std::clamp(endOffset, start, int(words.size()));
    return words.mid(start, end - start);
  }
  int characterCount() const override { return int(readText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }
};

}  // namespace zoetra::G
