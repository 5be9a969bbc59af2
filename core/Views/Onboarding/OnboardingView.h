// OnboardingView: the welcome tour's three steps: a theme, where GIFs go with the sharing and update
// choices, and how to make a first GIF.
#pragma once

#include <functional>

#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class ScreenNameReporter;

// Header (step title and "n of 3"), the step's content, and Back and Continue at the foot; 620 by
// 520 on the palette's panel colour. The exports folder and default preset are written at once;
// the three sharing and update ticks stay here until Continue leaves the exports step, which hands
// them to the integration hooks. Return presses Continue where there is one. Main thread only.
class OnboardingView : public InspectorPanel {
  Q_OBJECT

 public:
  enum Step { theme = 0, exports = 1, firstGif = 2 };
  static constexpr int padding = 24;
  static constexpr int spacing = 16;
  static constexpr int stepSpacing = 12;

  // `done` ends the tour with "sample" (the sample project wanted) or "empty".
  explicit OnboardingView(std::function<void(const QString& start)> done, QWidget* parent = nullptr);

  int step() const { return step_; }
  // The step shown last (0, 1 or 2), for the process: 0 until a tour view comes on screen, then
  // written on every step change; a closed window leaves it as it was.
  static int& lastStep();
  static QString title(int step);
  static QString screenName(int step);
  bool usage() const { return usage_; }
  bool diagnostics() const { return diagnostics_; }
  bool updates() const { return updates_; }

  // Continue: leaving the exports step applies the ticks first.
  void advance();
  void back();

 protected:
  void build(PanelBuilder& builder) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void header(PanelBuilder& builder);
  void themeStep(PanelBuilder& builder);
  void exportsStep(PanelBuilder& builder);
  void firstGifStep(PanelBuilder& builder);
  void footer(PanelBuilder& builder);
  void moveTo(int step, const QString& direction);
  void pressContinue();
  // Gives Continue the keys once the step shown is built.
  void focusContinue();

  std::function<void(const QString&)> done_;
  int step_ = theme;
  bool usage_;
  bool diagnostics_;
  bool updates_;
  ScreenNameReporter* screen_;
};

}  // namespace zoetra
