// Notices: the process's queue of messages shown one at a time with a single "OK", by the
// presenter of one window.
#pragma once

#include <QList>
#include <QObject>
#include <QUuid>

class QWidget;

namespace zoetra {

class GDialogPresenter;

class GNotice : public QObject {
  Q_OBJECT

 public:
  struct Item {
    QUuid id;
    QString title;
    QString message;
    friend bool operator==(const Item&, const Item&) = default;
  };

  // Made on first use with an empty queue; main thread.
  static GNotice& shared();

  const QList<Item>& pending() const { return pending_; }
  // Appends a new notice; the same texts twice make two.
  void post(const QString& title, const QString& message);
  // Removes every item with `id`; observers hear of it even when none matched.
  void dismiss(const QUuid& id);

  // zoetraNotices: `content` may show the oldest pending notice while there is one. Of the shown
  // contents one shows it, so that a notice is read once: the one in the active window, else in the
  // window active last, else the newest; it moves when that one hides or another window becomes
  // active. Acknowledging it removes it; the next one replaces it in place.
  static GDialogPresenter& install(QWidget& content);
  // Whether a shown window has a presenter: a notice posted now is seen.
  static bool shownSomewhere();

 signals:
  void pendingChanged();

 private:
  GNotice() = default;
  QList<Item> pending_;
};

}  // namespace zoetra
