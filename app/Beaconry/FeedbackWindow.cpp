// The process's one feedback window, hidden rather than closed.
#include "Beaconry/FeedbackWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace zoetra {

FeedbackWindow::ContentFactory& FeedbackWindow::contentFactory() {
  static ContentFactory factory;
  return factory;
}

FeedbackWindow::FeedbackWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::CustomizeWindowHint) {
  setWindowTitle(QStringLiteral("Send Feedback — Zoetra"));
  setObjectName(QStringLiteral("feedbackWindow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const ContentFactory& factory = contentFactory();
  QWidget* content = factory ? factory() : nullptr;
  if (!content) content = new QWidget;
  layout->addWidget(content);
  // The size is the window's own; the form's size hint does not choose it.
  setMinimumSize(kMinimumSize);
  resize(kSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kSize, screen->availableGeometry()));
  }
}

void FeedbackWindow::keyPressEvent(QKeyEvent* event) {
  // Escape and Ctrl+W close it as they close the application's other windows; closing hides it.
  const QKeyCombination keys = event->keyCombination();
  if (keys == QKeyCombination(Qt::Key_Escape) || keys == QKeyCombination(Qt::ControlModifier, Qt::Key_W)) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace zoetra
