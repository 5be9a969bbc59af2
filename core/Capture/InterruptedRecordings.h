// InterruptedRecordings: recordings whose process died while writing them, made into movies.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace zoetra::InterruptedRecordings {

// Every partial recording in `folder` (".<name>.mov.partial.mov", or its fresh-name form) whose
// writer no longer holds its lock: what its whole fragments hold is copied into "<name>.mov" (or
// "<name> 2.mov" and onwards when that name is taken), and the partial file goes. A partial file
// without one whole frame just goes. Returns the movies made, in name order.
QList<QUrl> salvage(const QString& folder);

}  // namespace zoetra::InterruptedRecordings
