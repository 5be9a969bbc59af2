// The keyboard of every list shown in a dropdown panel (a select's menu, a context menu).
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GScrollView.h"

class QKeyEvent;
class QWidget;

namespace zoetra {

// What a platform menu answers to: Up and Down move the highlight over the rows that can be chosen,
// wrapping; Home and End go to the first and last of them; Return, Enter and Space choose the
// highlighted row; a letter typed goes to the next row whose title begins with it, and letters
// typed within a second of each other spell the beginning of a title. Those keys are consumed,
// also when nothing moves; Escape and the rest are left to the panel. The panel's presenter hands
// it the keys of its card; rows call setHighlighted when the pointer enters them, so the pointer
// and the keys move one highlight. Made as a child of the list widget; main thread.
class GDropdownList : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 typeAheadPause = 1000;  // ms after which typing starts a new title

  struct Row {
    QWidget* widget = nullptr;  // repainted when the highlight comes or goes; none for a divider
    QString title;
    bool choosable = true;
  };

  GDropdownList(QWidget& list, std::function<void(int)> choose);

  void setRows(QList<Row> rows);
  // Keeps the highlighted row in view.
  void setScrollView(GScrollView* scroll) { scroll_ = scroll; }
  std::optional<int> highlighted() const { return highlighted_; }
  void setHighlighted(std::optional<int> index);
  void move(int delta);
  // Whether the key was one of the list's.
  bool handle(const QKeyEvent& key);
  // Tells readers which row is highlighted: the list's panel took the keyboard, and each move after.
  void announce() const;

 signals:
  void highlightChanged();

 private:
  QList<int> choosable() const;
  void typeAhead(const QString& text);

  QList<Row> rows_;
  std::function<void(int)> choose_;
  std::optional<int> highlighted_;
  QPointer<GScrollView> scroll_;
  QString typed_;
  QElapsedTimer sinceTyped_;
};

}  // namespace zoetra
