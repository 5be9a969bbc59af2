// The file-promise receiver's delivery thread.
#include "Media/PromisedFiles.h"

#include <QLoggingCategory>
#include <thread>

#include "Media/ImageDrop.h"

namespace zoetra {

std::shared_ptr<PromiseDelivery> FilePromiseReceiver::startDelivery(const QString& folder) {
  std::shared_ptr<PromiseDelivery> delivery =
      PromiseDelivery::start(static_cast<int>(fileTypes().size()), timeLimit);
  auto report = [delivery](const Outcome& outcome) {
    if (const QUrl* file = std::get_if<QUrl>(&outcome)) {
      delivery->arrive(*file);
      return;
    }
    const QByteArray reason = std::get<QString>(outcome).toUtf8();
    qCWarning(lcDrop, "A promised file wasn't delivered: %s", reason.constData());
    delivery->arrive(std::nullopt);
  };
  std::thread([self = shared_from_this(), folder, report] {
    self->receivePromisedFiles(folder, report);
  }).detach();
  return delivery;
}

}  // namespace zoetra
