// File promises as the drop intake sees them: a promise by what it promises, a receiver that
// delivers one promise's files one at a time, and the drag pasteboard they are found on.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "Media/PromiseDelivery.h"

namespace zoetra {

// One file promise of a drag.
class PromisedFiles {
 public:
  virtual ~PromisedFiles() = default;
  // The MIME types of the promised files, one per file.
  virtual QStringList fileTypes() const = 0;
  // Starts writing the promised files into `folder` and returns the delivery that tracks them.
  virtual std::shared_ptr<PromiseDelivery> startDelivery(const QString& folder) = 0;
};

// A promise whose source writes its files after the drop and reports each one: the deliveries run
// on a thread of their own, one file after the other, and a failed file is logged and counted.
// Must be held by a shared_ptr while it delivers.
class FilePromiseReceiver : public PromisedFiles, public std::enable_shared_from_this<FilePromiseReceiver> {
 public:
  // How long a delivery waits for files that are never reported.
  std::chrono::milliseconds timeLimit{std::chrono::seconds(300)};

  std::shared_ptr<PromiseDelivery> startDelivery(const QString& folder) override;

 protected:
  // A delivered file, or the reason it was not delivered.
  using Outcome = std::variant<QUrl, QString>;
  // Writes the promised files into `folder` and reports each one through `report`, on the
  // delivery's thread or later from any thread; `report` may be called after this returns.
  virtual void receivePromisedFiles(const QString& folder,
                                    const std::function<void(const Outcome&)>& report) = 0;
};

// The drag pasteboard of a drop, as far as file promises go.
class DragPasteboard {
 public:
  virtual ~DragPasteboard() = default;
  // Each item's MIME types, in drag order; the pasteboard holds as many items.
  virtual std::vector<QStringList> itemTypes() const = 0;
  // The types that promise receivers can read: an item offering one of them carries a promise.
  virtual QStringList promiseTypes() const = 0;
  // The promise receivers on the pasteboard, in drag order.
  virtual std::vector<std::shared_ptr<PromisedFiles>> promiseReceivers() const = 0;
};

}  // namespace zoetra
