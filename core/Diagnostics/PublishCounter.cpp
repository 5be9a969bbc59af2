// The publish counter's connections.
#include "Diagnostics/PublishCounter.h"

#include <QMetaMethod>

namespace zoetra {

// Starts at methodOffset(), which leaves out inherited signals such as destroyed(). The slot is
// looked up by its text, so renaming announced() without changing it here would lose every
// connection.
PublishCounter::PublishCounter(QObject& object) {
  const QMetaObject* type = object.metaObject();
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announced()"));
  for (int i = type->methodOffset(); i < type->methodCount(); ++i) {
    const QMetaMethod method = type->method(i);
    if (method.methodType() == QMetaMethod::Signal) connect(&object, method, this, slot);
  }
}

}  // namespace zoetra
