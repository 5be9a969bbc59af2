// The field box every text entry of the design system sits in: input fill, 4-px corners, and an
// outline that turns 2-px borderFocus while the text control inside has the focus.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace zoetra {

class GFieldBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal cornerRadius = 4;

  // `insets` pad the content; the box lays its content out in a row, spacing `spacing`.
  GFieldBox(QMargins insets, int spacing, QWidget* parent = nullptr);

  QHBoxLayout& row() const { return *row_; }
  // The text control whose focus the outline shows.
  void setFocusSource(QWidget* control);
  bool focused() const;
  // The disabled look of the stepper: surface instead of input.
  void setMutedFill(bool muted);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* row_;
  QPointer<QWidget> source_;
  bool muted_ = false;
};

namespace G {
// Makes a QLineEdit or QPlainTextEdit look plain: no frame, no background, the palette's text and
// placeholder colours (textMuted for disabled text), followed on every theme change.
void stylePlainText(QWidget& control);
}  // namespace G

}  // namespace zoetra
