// The select: a closed field showing the chosen title, and its menu of options in a dropdown.
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GDropdown;
class GDropdownList;
class GScrollView;

struct GSelectOption {
  QVariant value;
  QString title;
  std::optional<QString> detail;
  std::optional<QString> section;
  std::optional<QFont> previewFont;
  // A disabled option is listed, muted, and cannot be chosen; its detail says why.
  bool enabled = true;
};

// The menu's content: section headers where a run of one section begins, one row per option (a
// check mark and accentSubtle on the selected ones). More than 16 options scroll in a view of
// min(maxHeight, 460); so does any list taller than the room the card has.
class GSelectMenu : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int scrollThreshold = 16;
  static constexpr qreal maxScrollHeight = 460;

  GSelectMenu(const QList<GSelectOption>& options, const QVariant& selection, qreal maxHeight,
              qreal available, std::function<void(const QVariant&)> choose, QWidget* parent = nullptr);

  // Indices of the options that start a section header.
  static QList<int> headerIndices(const QList<GSelectOption>& options);

  GScrollView* scrollView() const { return scroll_; }
  const QList<QAbstractButton*>& rows() const { return rows_; }
  const QList<QWidget*>& headers() const { return headers_; }
  // The keys and the highlight of the open list.
  GDropdownList& keys() const { return *keys_; }

  // Named by its select, which sets the widget's accessible name.
  QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  QString accessibleName() const override { return {}; }

 private:
  GDropdownList* keys_ = nullptr;
  GScrollView* scroll_ = nullptr;
  QList<QAbstractButton*> rows_;
  QList<QWidget*> headers_;
};

// The closed control: the selected title (or "Choose…"), the up-down chevron; a click opens the
// menu at least 220 wide; Escape closes it. Role ComboBox with the selected title as value.
class GSelect : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int minMenuWidth = 220;
  static constexpr qreal disabledOpacity = 0.45;

  GSelect(const QString& label, QVariant selection, QList<GSelectOption> options, QWidget* parent = nullptr);

  QVariant selection() const { return selection_; }
  // An outside change of the binding.
  void setSelection(const QVariant& value);
  void setOptions(QList<GSelectOption> options);
  const QList<GSelectOption>& options() const { return options_; }
  QString selectedTitle() const;
  bool isOpen() const;
  void setOpen(bool open);
  GDropdown& dropdown() const { return *dropdown_; }
  // The menu shown now, if any.
  GSelectMenu* menu() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
  QString accessibleName() const override { return label_; }
  QString accessibleValue() const override { return selectedTitle(); }
  std::optional<bool> accessibleExpanded() const override { return isOpen(); }

 signals:
  // Every choice of a row, the selected row's too.
  void selectionWritten(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString label_;
  QVariant selection_;
  QList<GSelectOption> options_;
  GDropdown* dropdown_;
  bool hooked_ = false;
};

}  // namespace zoetra
