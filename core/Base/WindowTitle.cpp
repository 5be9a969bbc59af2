// The edited mark kept out of the title automation and screen readers read.
#include "Base/WindowTitle.h"

#include <QVariant>

namespace zoetra::WindowTitle {

namespace {

// The name is kept on the window itself, so a reader needs nothing but the window, whichever layer
// it lives in.
constexpr const char* nameProperty = "zoetraTitleWithoutMark";

}  // namespace

void show(QWindow& window, const QString& name, bool edited) {
  window.setProperty(nameProperty, name);
  window.setTitle(edited ? QStringLiteral("*") + name : name);
}

QString titleOf(const QWindow& window) {
  const QVariant name = window.property(nameProperty);
  return name.isValid() ? name.toString() : window.title();
}

}  // namespace zoetra::WindowTitle
