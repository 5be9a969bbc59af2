// PortalResponse: the answer a desktop portal gives to one request, by signal on its request object.
#pragma once

#include <QObject>
#include <QVariantMap>

namespace zoetra {

// Main thread. Connected to the request's Response signal before the call that makes it, since
// the answer may come before the call's own reply.
class PortalResponse final : public QObject {
  Q_OBJECT

 public:
  bool answered() const { return answered_; }
  // 0 granted, 1 cancelled by the person, 2 ended otherwise.
  uint code() const { return code_; }
  const QVariantMap& results() const { return results_; }

 public slots:
  void take(uint code, const QVariantMap& results);

 signals:
  void arrived();

 private:
  bool answered_ = false;
  uint code_ = 2;
  QVariantMap results_;
};

}  // namespace zoetra
