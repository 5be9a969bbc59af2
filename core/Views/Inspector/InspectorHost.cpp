// The inspector column showing the panel of the document's tab.
#include "Views/Inspector/InspectorHost.h"

#include <QPainter>
#include <QVBoxLayout>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Inspector/AnimateInspector.h"
#include "Views/Inspector/ClipInspector.h"
#include "Views/Inspector/EffectsInspector.h"
#include "Views/Inspector/FramesInspector.h"
#include "Views/Inspector/OverlaysInspector.h"
#include "Views/Inspector/SettingsInspector.h"

namespace zoetra {

// Keeps one panel in a scrolling column and swaps it when the model's inspector tab changes. The
// model's signal leads to showTab, which retires the old panel, has makePanel build the one for
// the new tab and puts it in the column's layout. Panels are made without a parent, so a caller of
// makePanel owns the result until a layout or parent takes it. The background and the leading rule
// belong to the host itself and stay through every swap.
QWidget* InspectorHost::makePanel(InspectorTab tab, DocumentWindowProperties& state,
                                  InspectorSlice& inspector, TimelineSlice& timeline, CanvasSlice& canvas) {
  switch (tab) {
    case InspectorTab::settings:
      return new SettingsInspector(state, inspector);
    case InspectorTab::frames:
      return new FramesInspector(state, inspector, timeline.transport(), inspector.frameThumbnails());
    case InspectorTab::clip:
      return new ClipInspector(state, inspector, timeline, canvas);
    case InspectorTab::overlays:
      return new OverlaysInspector(state, inspector, timeline, canvas);
    case InspectorTab::animate:
      return new AnimateInspector(state, inspector, timeline);
    case InspectorTab::effects:
      return new EffectsInspector(state, inspector, timeline, canvas);
  }
  return nullptr;
}

InspectorHost::InspectorHost(DocumentWindowProperties& state, InspectorSlice& inspector,
                             TimelineSlice& timeline, CanvasSlice& canvas, QWidget* parent)
    : QWidget(parent),
      state_(state),
      inspector_(inspector),
      timeline_(timeline),
      canvas_(canvas),
      shown_(timeline.panels().inspector()),
      column_(new QWidget) {
  auto* stack = new QVBoxLayout(column_);
  stack->setContentsMargins(horizontalPadding, topPadding, horizontalPadding, bottomPadding);
  stack->setSpacing(0);
  scroll_ = new GScrollView(column_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  // Over the scroll view, so content scrolling under it never covers the line.
  rule_ = new GRule(true, this);
  rule_->raise();
  G::followTheme(*this);
  // A signal that names the tab already shown is ignored; rebuilding there would throw away the
  // panel's own state for nothing.
  connect(&timeline.panels(), &WindowPanels::inspectorChanged, this, [this] {
    if (timeline_.panels().inspector() != shown_) showTab(timeline_.panels().inspector());
  });
  // Called directly for the first panel: shown_ already equals the model's tab, so the guard above
  // would skip it.
  showTab(shown_);
}

void InspectorHost::showTab(InspectorTab tab) {
  shown_ = tab;
  if (panel_) {
    // Later: the change may come from inside the old panel's own action.
    panel_->hide();
    panel_->deleteLater();
    // The old panel lives on until its deferred deletion, so it leaves the layout now and the
    // column holds only its successor.
    column_->layout()->removeWidget(panel_);
  }
  panel_ = makePanel(tab, state_, inspector_, timeline_, canvas_);
  // The cast relies on the constructor giving column_ a QVBoxLayout. Adding the panel also makes
  // it a child of column_.
  if (panel_) static_cast<QVBoxLayout*>(column_->layout())->addWidget(panel_);
}

void InspectorHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().panel());
}

void InspectorHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The rule is in no layout, so its one pixel strip has to be stretched to the new height here.
  rule_->setGeometry(0, 0, 1, height());
}

}  // namespace zoetra

#include "moc_InspectorHost.cpp"
