// Confirmations through the dialog presenter.
#include "DesignSystem/Components/GConfirm.h"

#include <QWidget>

#include "DesignSystem/Components/GDialog.h"

namespace zoetra {

GConfirm::GConfirm(QWidget& content)
    : QObject(&content), presenter_(new GDialogPresenter(content, QString(), QString(), {})) {
  // Whoever writes false (the dialog, or anyone else) clears the request without running it.
  presenter_->setWriter([this](bool presented) {
    if (!presented) clear();
  });
  connect(presenter_, &GPresenter::presentedChanged, this, [this](bool presented) {
    if (!presented) clear();
  });
}

// The content widget owns the new object as its QObject parent, so the caller never deletes it.
GConfirm& GConfirm::install(QWidget& content) { return *new GConfirm(content); }

// Starts at the widget itself and climbs. Only direct children count, so a GConfirm deeper in
// another branch is not picked; of several on one widget, the last installed wins.
GConfirm* GConfirm::nearest(const QWidget& widget) {
  for (const QWidget* at = &widget; at; at = at->parentWidget()) {
    const QList<GConfirm*> here = at->findChildren<GConfirm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!here.isEmpty()) return here.last();
  }
  return nullptr;
}

// A pending request is replaced and its action never runs.
void GConfirm::ask(const QString& title, const QString& message, const QString& confirm,
                   std::function<void()> action) {
  request_ = Request{QUuid::createUuid(), title, message, confirm, std::move(action)};
  present();
  emit requestChanged();
}

void GConfirm::clear() {
  if (!request_) return;
  // Reset before hiding, because presentedChanged calls back into clear(); the check above then
  // returns at once and requestChanged goes out a single time.
  request_.reset();
  presenter_->setPresented(false);
  emit requestChanged();
}

void GConfirm::present() {
  const Request& request = *request_;
  // The confirm button runs the request it was made for, never a later one.
  const QUuid id = request.id;
  QList<GDialogAction> actions{GDialogAction(QStringLiteral("Cancel"), GDialogAction::Kind::cancel),
                               GDialogAction(request.confirm, GDialogAction::Kind::destructive, [this, id] {
                                 if (!request_ || request_->id != id) return;
                                 // Runs a copy, since the action may call ask() or clear() and so
                                 // destroy the stored one in mid-call.
                                 const std::function<void()> action = request_->action;
                                 if (action) action();
                               })};
  presenter_->setContent(request.title, request.message, std::move(actions));
  presenter_->setPresented(true);
}

}  // namespace zoetra
