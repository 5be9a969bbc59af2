// InspectorHost: the inspector column's content, the panel of the document's inspector tab in a
// scrolling column on the panel colour with a rule along its leading edge.
#pragma once

#include <QPointer>
#include <QWidget>

#include "App/Model/Shared/DocumentWindowState.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class GRule;
class GScrollView;
class InspectorSlice;
class TimelineSlice;

// Where the column stands and how wide it is are the document window's concern. The panel of the
// current tab is made anew on every tab change, so no panel state (an open disclosure, a pending
// stepper value) outlives a switch to another tab. A tab without a panel shows an empty column.
// Main thread only; the model outlives the host.
class InspectorHost : public QWidget {
  Q_OBJECT

 public:
  // The column's padding around the panel: leading and trailing, top, bottom.
  static constexpr int horizontalPadding = 16;
  static constexpr int topPadding = 8;
  static constexpr int bottomPadding = 24;

  InspectorHost(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
                CanvasSlice& canvas, QWidget* parent = nullptr);

  // The panel of `tab` for the window of these parts, or none where the tab has no panel yet.
  static QWidget* makePanel(InspectorTab tab, DocumentWindowProperties& state, InspectorSlice& inspector,
                            TimelineSlice& timeline, CanvasSlice& canvas);

  InspectorTab shownTab() const { return shown_; }
  // The panel shown now; none for a tab without one.
  QWidget* panel() const { return panel_; }
  GScrollView& scrollView() const { return *scroll_; }
  GRule& rule() const { return *rule_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showTab(InspectorTab tab);

  DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  TimelineSlice& timeline_;
  CanvasSlice& canvas_;
  InspectorTab shown_;
  QWidget* column_;  // the padded stack in the scroll view
  QPointer<QWidget> panel_;
  GScrollView* scroll_;
  GRule* rule_;
};

}  // namespace zoetra
