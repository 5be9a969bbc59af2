// Inspector layout: the section card with its upper-case header, the row with its 132-px label
// column, and the read-only value field.
#pragma once

#include <QWidget>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

class QVBoxLayout;

namespace zoetra {

// The header of a section: optional accent icon, the title upper-cased in sans 10 semibold spaced
// 0.08, textMuted. Announced as a heading.
class GInspectorHeader : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  GInspectorHeader(const QString& title, std::optional<QString> icon, QWidget* parent = nullptr);
  QString text() const { return text_; }
  static QFont font();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  QString accessibleName() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  std::optional<QString> icon_;
};

// A surface card, padded 12, items 10 apart, 2 free above and below; no header when the title is
// none (an empty title still has one).
class GInspectorSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int padding = 12;
  static constexpr int spacing = 10;
  static constexpr int outerPadding = 2;

  GInspectorSection(std::optional<QString> title, std::optional<QString> icon, QWidget* parent = nullptr);
  void addContent(QWidget* content);
  GInspectorHeader* header() const { return header_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
  GInspectorHeader* header_ = nullptr;
};

// The row's label: a column exactly 132 wide that word-wraps, textPrimary while the row is enabled
// and textMuted while it is not (a control disabled on its own leaves it alone).
class GInspectorLabel : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int columnWidth = 132;
  explicit GInspectorLabel(const QString& text, QWidget* parent = nullptr);
  QString text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override;
  QSize sizeHint() const override { return {columnWidth, heightForWidth(columnWidth)}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString text_;
};

// Label column, 8, then the control in the rest of the width, leading and vertically centred.
class GInspectorRow : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int spacing = 8;

  GInspectorRow(const QString& label, QWidget* control, QWidget* parent = nullptr);
  GInspectorLabel& label() const { return *label_; }
  QWidget& control() const { return *control_; }
  // Puts `control` in the control's place; the previous control stays a hidden child of the row
  // for its owner to delete or move. A control that expands horizontally fills the rest of the row.
  void setControl(QWidget* control);

  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return label_->text(); }

 private:
  GInspectorLabel* label_;
  QWidget* control_;
};

// A read-only value: mono 12 textMuted in an input-coloured box padded 8 and 4; wraps; never
// takes focus. Disabled, it dims as a disabled number field does (surface box, 0.55).
class GValueField : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  explicit GValueField(const QString& text, QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace zoetra
