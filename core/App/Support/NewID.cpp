// newID over QUuid.
#include "App/Support/NewID.h"

#include <QUuid>

namespace zoetra {

QString newID(QStringView prefix) {
  return prefix.toString() + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

}  // namespace zoetra
