// The notice queue and its presenters.
#include "DesignSystem/Components/GNotice.h"

#include <QPointer>
#include <QWidget>

#include "DesignSystem/Components/GDialog.h"

namespace zoetra {

namespace {

QList<QPointer<GDialogPresenter>>& presenters() {
  static QList<QPointer<GDialogPresenter>> installed;
  return installed;
}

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
    if (pending.isEmpty()) {
      *shownId = QUuid();
      guard->setPresented(false);
      return;
    }
    const Item& first = pending.first();
    *shownId = first.id;
    guard->setContent(first.title, first.message,
                      {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary)});
    guard->setPresented(true);
  };
  QObject::connect(&shared(), &GNotice::pendingChanged, presenter, follow);
  // Acknowledging removes the shown notice; the next one, if any, keeps the dialog.
  presenter->setWriter([shownId](bool presented) {
    if (!presented && !shownId->isNull()) shared().dismiss(*shownId);
  });
  follow();
  return *presenter;
}

bool GNotice::shownSomewhere() {
  for (const QPointer<GDialogPresenter>& presenter : presenters()) {
    if (presenter && presenter->content().window()->isVisible()) return true;
  }
  return false;
}

}  // namespace zoetra
