// Confirmations: one pending question per presenter, shown as a Cancel / destructive dialog; the
// confirmed step runs only on the confirm button.
#pragma once

#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

class QWidget;

namespace zoetra {

class GDialogPresenter;

class GConfirm : public QObject {
  Q_OBJECT

 public:
  struct Request {
    QUuid id;
    QString title;
    QString message;
    QString confirm;
    std::function<void()> action;
  };

  // zoetraConfirmations: attaches a presenter with its own GConfirm to `content`.
  static GConfirm& install(QWidget& content);
  // zoetraConfirm: the GConfirm of the nearest presenter at or above `widget`; none without one,
  // and then callers ask nothing and run nothing.
  static GConfirm* nearest(const QWidget& widget);

  const std::optional<Request>& request() const { return request_; }
  // Replaces any pending request; the replaced request's action never runs.
  void ask(const QString& title, const QString& message, const QString& confirm,
           std::function<void()> action);
  GDialogPresenter& presenter() const { return *presenter_; }

 signals:
  void requestChanged();

 private:
  explicit GConfirm(QWidget& content);
  void clear();
  void present();

  std::optional<Request> request_;
  GDialogPresenter* presenter_;
};

}  // namespace zoetra
