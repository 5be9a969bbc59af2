// The notice queue and its presenters.
#include "DesignSystem/Components/GNotice.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <utility>

#include "DesignSystem/Components/GDialog.h"

namespace zoetra {

namespace {

QList<QPointer<GDialogPresenter>>& presenters() {
  static QList<QPointer<GDialogPresenter>> installed;
  return installed;
}

// The windows that held the keys, the latest first.
QList<QPointer<QWidget>>& recentWindows() {
  static QList<QPointer<QWidget>> recent;
  return recent;
}

// Each presenter's way of showing the queue's state.
QList<std::pair<QPointer<GDialogPresenter>, std::function<void()>>>& followers() {
  static QList<std::pair<QPointer<GDialogPresenter>, std::function<void()>>> all;
  return all;
}

void followAll() {
  // Showing a notice shows and hides widgets of its own, which would ask again.
  static bool following = false;
  if (following) return;
  following = true;
  followers().removeIf([](const auto& follower) { return !follower.first; });
  for (const auto& follower : QList(followers())) follower.second();
  following = false;
}

// The one presenter that shows the notices, so that one notice asks for one OK: the one in the
// window the person is in, else in the window they were in last, else the newest shown. None while
// no presenter shows; every presenter then holds the notice for whichever window shows first.
GDialogPresenter* holder() {
  QList<GDialogPresenter*> shown;
  for (const QPointer<GDialogPresenter>& presenter : presenters())
    if (presenter && presenter->content().isVisible()) shown.append(presenter);
  if (shown.isEmpty()) return nullptr;
  const auto inWindow = [&shown](const QWidget* window) -> GDialogPresenter* {
    for (GDialogPresenter* presenter : shown)
      if (window && presenter->content().window() == window) return presenter;
    return nullptr;
  };
  if (GDialogPresenter* active = inWindow(QApplication::activeWindow())) return active;
  for (const QPointer<QWidget>& window : recentWindows())
    if (GDialogPresenter* recent = inWindow(window)) return recent;
  return shown.last();
}

// Where the notice shows changes as the person moves between windows and as windows show and hide.
class Placement final : public QObject {
 public:
  static void watch(QWidget& content) {
    static Placement* placement = [] {
      auto* made = new Placement;
      QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, made, [] {
        QWidget* active = QApplication::activeWindow();
        if (!active) return;
        recentWindows().removeIf(
            [active](const QPointer<QWidget>& window) { return !window || window == active; });
        recentWindows().prepend(active);
        followAll();
      });
      return made;
    }();
    content.installEventFilter(placement);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) followAll();
    return false;
  }
};

}  // namespace

GNotice& GNotice::shared() {
  static GNotice* queue = new GNotice;
  return *queue;
}

void GNotice::post(const QString& title, const QString& message) {
  pending_.append(Item{QUuid::createUuid(), title, message});
  emit pendingChanged();
}

void GNotice::dismiss(const QUuid& id) {
  pending_.removeIf([&id](const Item& item) { return item.id == id; });
  emit pendingChanged();
}

GDialogPresenter& GNotice::install(QWidget& content) {
  auto* presenter = new GDialogPresenter(content, QString(), QString(), {});
  presenters().removeAll(nullptr);
  presenters().append(presenter);
  QPointer<GDialogPresenter> guard(presenter);
  // The id of the notice this presenter shows, so acknowledging removes exactly that one.
  auto shownId = std::make_shared<QUuid>();
  const auto follow = [guard, shownId] {
    if (!guard) return;
    const QList<Item>& pending = shared().pending();
    const GDialogPresenter* shows = holder();
    if (pending.isEmpty() || (shows && shows != guard)) {
      *shownId = QUuid();
      guard->setPresented(false);
      return;
    }
    const Item& first = pending.first();
    // Shown already: set again, the dialog would be made anew and its OK lose the keys.
    if (*shownId == first.id && guard->isPresented()) return;
    *shownId = first.id;
    guard->setContent(first.title, first.message,
                      {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary)});
    guard->setPresented(true);
  };
  followers().append({guard, follow});
  QObject::connect(&shared(), &GNotice::pendingChanged, presenter, follow);
  // A window closed unread hands the notice to another.
  QObject::connect(presenter, &QObject::destroyed, &shared(), &followAll);
  Placement::watch(content);
  // Acknowledging removes the shown notice; the next one, if any, keeps the dialog.
  presenter->setWriter([shownId](bool presented) {
    if (!presented && !shownId->isNull()) shared().dismiss(*shownId);
  });
  followAll();
  return *presenter;
}

bool GNotice::shownSomewhere() {
  for (const QPointer<GDialogPresenter>& presenter : presenters()) {
    if (presenter && presenter->content().window()->isVisible()) return true;
  }
  return false;
}

}  // namespace zoetra
