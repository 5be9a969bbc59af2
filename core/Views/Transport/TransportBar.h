// TransportBar and PlayheadClockText: the editor's strip between the canvas and the timeline (frame
// steps, play and pause, auto-key, the range scrubber) and its read-out of the playhead time.
#pragma once

#include <QWidget>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GPanel.h"

namespace zoetra {

class TransportSlice;
class GIconButton;
class PlayheadClock;
class RangeScrubber;

// The playhead time as "mm:ss.hh", trailing-aligned in a fixed 92-px column so the scrubber beside
// it keeps its width while the time grows. Observes the clock alone. Main thread; the clock
// outlives it.
class PlayheadClockText : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int textWidth = 92;

  explicit PlayheadClockText(PlayheadClock& clock, QWidget* parent = nullptr);

  QString text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return QStringLiteral("Playhead"); }
  QString accessibleValue() const override { return text(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PlayheadClock& clock_;
};

// Made by the document window for its model. The buttons call the model (noting their command
// first) and are never disabled: whether anything happens is the model's rule. Only the play and
// auto-key buttons follow the model's flags; playback ticks reach the scrubber and the clock text
// alone. Main thread; the model outlives it.
class TransportBar : public GPanel {
  Q_OBJECT

 public:
  static constexpr int barHeight = 40;
  static constexpr int spacing = 12;
  static constexpr int inset = 8;
  static constexpr int ruleHeight = 26;

  explicit TransportBar(TransportSlice& model, QWidget* parent = nullptr);

  GIconButton& previousFrameButton() const { return *previous_; }
  GIconButton& playButton() const { return *play_; }
  GIconButton& nextFrameButton() const { return *next_; }
  GIconButton& autoKeyButton() const { return *autoKey_; }
  // The view around the auto-key button that carries its hint tooltip.
  QWidget& autoKeyHolder() const { return *autoKeyHolder_; }
  RangeScrubber& scrubber() const { return *scrubber_; }
  PlayheadClockText& clockText() const { return *clockText_; }

  QSize sizeHint() const override;

 private:
  void syncPlay();
  void syncAutoKey();

  TransportSlice& model_;
  GIconButton* previous_ = nullptr;
  GIconButton* play_ = nullptr;
  GIconButton* next_ = nullptr;
  QWidget* autoKeyHolder_ = nullptr;
  GIconButton* autoKey_ = nullptr;
  RangeScrubber* scrubber_ = nullptr;
  PlayheadClockText* clockText_ = nullptr;
};

}  // namespace zoetra
