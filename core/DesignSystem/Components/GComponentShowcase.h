// The gallery of the design system's controls in the current theme, for checking every component
// at a glance after a theme change.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace zoetra {

class GScrollView;
class GCheckbox;
class GSelect;
class GSlider;
class GStepperField;

// The gallery's frame: the base colour behind a scroll view whose column starts with the heading
// ("Zoetra design system · " and the resolved theme), padded 24 with 16 between sections.
class GShowcaseFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int padding = 24;
  static constexpr int sectionSpacing = 16;

  explicit GShowcaseFrame(QWidget* parent = nullptr);

  // Appends a section at the column's leading edge.
  void addSection(QWidget* section);
  // A row of widgets, vertically centred, `spacing` apart.
  static QWidget* row(const QList<QWidget*>& widgets, int spacing);

  GScrollView& scrollView() const { return *scroll_; }
  QWidget& column() const { return *column_; }
  QString headingText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GScrollView* scroll_;
  QWidget* column_;
  QVBoxLayout* layout_;
};

// The shipped gallery. Every action in it does nothing.
class GComponentShowcase : public GShowcaseFrame {
  Q_OBJECT

 public:
  static constexpr int windowWidth = 760;
  static constexpr int windowHeight = 860;

  explicit GComponentShowcase(QWidget* parent = nullptr);

  // The gallery in a top-level window of its own, titled "Zoetra Design System", 760 x 860.
  static GComponentShowcase* makeWindow();

  // The sample state's controls.
  GCheckbox& checkbox() const { return *checkbox_; }
  GStepperField& stepper() const { return *stepper_; }
  GSlider& speed() const { return *speed_; }
  GSlider& colourCount() const { return *colours_; }
  GSelect& loopType() const { return *loopType_; }

 private:
  // Section 5: the inspector rows in a column 320 wide.
  QWidget* inspectorColumn();

  GCheckbox* checkbox_ = nullptr;
  GStepperField* stepper_ = nullptr;
  GSlider* speed_ = nullptr;
  GSlider* colours_ = nullptr;
  GSelect* loopType_ = nullptr;
};

}  // namespace zoetra
