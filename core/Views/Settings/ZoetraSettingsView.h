// ZoetraSettingsView: the settings window's content: a sidebar of sections and the chosen section's
// pane, scrolling beside it.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <optional>

#include "Base/Environment.h"
#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GConfirm;
class GScrollView;
class InspectorText;
class ScreenNameReporter;

// One sidebar entry: the section's icon and title; accent on surfaceElevated while selected,
// textPrimary on nothing otherwise. Role Button, selected while selected.
class SettingsSidebarRow : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int iconSize = 16;
  static constexpr int cornerRadius = 6;

  SettingsSidebarRow(const QString& title, const QString& icon, QWidget* parent = nullptr);

  bool selected() const { return selected_; }
  void setSelected(bool selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return text(); }
  bool accessibleSelected() const override { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QString icon_;
  bool selected_ = false;
};

// Fixed 720 × 520 on the base colour. The pane is made anew whenever the section changes, so a pane
// keeps nothing of an earlier visit. Carries the window's confirmation holder and dialog host, and
// reports "settings." and the lower-cased section title as its screen name. Main thread only.
class ZoetraSettingsView : public QWidget {
  Q_OBJECT

 public:
  enum class Section { general, themes, performance, stickers, privacy, updates };
  static constexpr std::array<Section, 6> sections = {Section::general,     Section::themes,
                                                      Section::performance, Section::stickers,
                                                      Section::privacy,     Section::updates};

  // The title shown in the sidebar and above the pane; also what ZOETRA_SETTINGS names.
  static QString title(Section section);
  static QString icon(Section section);
  // Exact, case-sensitive.
  static std::optional<Section> section(const QString& title);
  // The section ZOETRA_SETTINGS names exactly in `environment`; General for anything else.
  static Section firstSection(const Environment& environment);

  // Opens on the section the process environment names.
  explicit ZoetraSettingsView(QWidget* parent = nullptr);
  explicit ZoetraSettingsView(Section first, QWidget* parent = nullptr);

  Section section() const { return section_; }
  void setSection(Section section);

  SettingsSidebarRow& row(Section section) const;
  QWidget* pane() const { return pane_; }
  GScrollView& scrollView() const { return *scroll_; }
  GConfirm& confirm() const { return *confirm_; }

 signals:
  void sectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showPane();

  Section section_;
  std::array<SettingsSidebarRow*, sections.size()> rows_{};
  GScrollView* scroll_ = nullptr;
  QVBoxLayout* stack_ = nullptr;
  InspectorText* heading_ = nullptr;
  QPointer<QWidget> pane_;
  GConfirm* confirm_ = nullptr;
  ScreenNameReporter* screen_ = nullptr;
};

}  // namespace zoetra
