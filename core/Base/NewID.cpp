// newID over QUuid.
#include "Base/NewID.h"

#include <QUuid>

namespace zoetra {

QString newID(QStringView prefix) {
  return prefix.toString() + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

}  // namespace zoetra
